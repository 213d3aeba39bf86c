/*
 * Projects the surface's vertices to window points for a frame. The values that depend only on the
 * observer, the screen point and the view width are worked out once in a FrameProjection, then
 * used for many points. projectVertices sizes the shared point array and splits the rows among the
 * workers, and projectRows fills one run of rows.
 */
#include <algorithm>

#include "geometry/Conversion.h"
#include "geometry/Spherical.h"
#include "parallel/Workers.h"
#include "scene/FrameProjection.h"
#include "scene/Scene.h"

namespace morvane {

// Halving happens before the conversion to double: a width of 641 gives 320, not 320.5.
FrameProjection::FrameProjection(Point3 e, Point3 s, std::int32_t viewWidth)
    : observer(e),
      screenPoint(s),
      dotSE(dot(s, e)),
      num(dot(s, s) - dot(s, e)),
      observerSpherical(toSpherical(e)),
      // Both offsets are half the view width, in integer division.
      half(static_cast<double>(viewWidth / 2)) {}

Point3 Scene::projectPoint(Point3 p) const {
    return FrameProjection(observer, screenPoint, viewWidth).project(p);
}

// Only the corners are filled in, which is why drawTriangle takes the light cosine from the
// triangle it was given.
Triangle Scene::projectTriangle(Triangle t) const {
    const FrameProjection frame(observer, screenPoint, viewWidth);
    Triangle q;
    q.p0 = frame.project(t.p0);
    q.p1 = frame.project(t.p1);
    q.p2 = frame.project(t.p2);
    return q;
}

// Needs a surface. The array is resized before the workers start, because they write through its
// data pointer.
void Scene::projectVertices() {
    const Surface& s = *surface;
    const std::int64_t cols = s.colCount();
    windowPoints.resize(static_cast<std::size_t>(std::int64_t{s.rowCount()} * cols));
    // About 4096 vertices a piece: small grids stay on one core.
    Workers::shared().forRange(s.rowCount(),
                               std::max<std::int64_t>(1, 4096 / std::max<std::int64_t>(1, cols)),
                               [&](std::int64_t begin, std::int64_t end) {
                                   projectRows(begin, end, windowPoints.data() + begin * cols);
                               });
}

// Here out points at the place of row begin, not of row 0, and needs room for (end - begin) * cols
// points.
void Scene::projectRows(std::int64_t begin, std::int64_t end, platform::WindowPoint* out) const {
    const Surface& s = *surface;
    const std::int64_t cols = s.colCount();
    const FrameProjection frame(observer, screenPoint, viewWidth);
    const double k = frameScale;
    // A triangle corner is its vertex, so its window point is the vertex's.
    for (std::int64_t i = begin; i < end; ++i, out += cols) {
        const Point3* row = s.vertexGrid()[i];
        // A few points' first halves, then their second halves.
        constexpr std::int64_t batch = 8;
        // The last batch may be shorter: 20 columns go as 8, 8 and 4.
        Point3 onScreen[batch];
        for (std::int64_t j0 = 0; j0 < cols; j0 += batch) {
            const std::int64_t n = std::min(batch, cols - j0);
            for (std::int64_t j = 0; j < n; ++j) {
                onScreen[j] = frame.onScreen(row[j0 + j]);
            }
            for (std::int64_t j = 0; j < n; ++j) {
                const Point3 q = frame.fromSpherical(onScreen[j]);
                out[j0 + j] = platform::WindowPoint{toInt(q.x * k), toInt(q.y * k)};
            }
        }
    }
}

}  // namespace morvane
