#include <algorithm>
#include <cmath>

#include "geometry/Conversion.h"
#include "parallel/Workers.h"
#include "scene/Scene.h"

namespace morvane {

namespace {

// Gives the context back also when fetching a triangle throws (the solver does on exhausted memory).
struct PaintScope {
    platform::Window& window;
    platform::DrawContext& context;
    explicit PaintScope(platform::Window& w) : window(w), context(platform::beginPaint(w)) {}
    ~PaintScope() { platform::endPaint(window, context); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
};

// Green only. The sign of the cosine does not matter: a facet facing away is shaded like one facing
// the light.
platform::Colour shade(double lightCos) {
    const std::int32_t green = toInt(std::fabs(lightCos) * 255) & 0xFF;
    return static_cast<platform::Colour>(green) * 256;
}

}  // namespace

void Scene::paint(platform::Window& window) {
    if (!surface) {
        // Nothing to draw, but the paint request is completed (the window shows white).
        PaintScope cycle(window);
        return;
    }
    const std::int64_t triangleRows = surface->triangleRows();
    const std::int64_t triangleCols = surface->triangleCols();
    PaintScope cycle(window);
    if (triangleRows == 0 || triangleCols == 0 || !surface->triangles) {
        return;
    }
    // Every triangle gets its current normal and light cosine, as getTriangle would store them,
    // and every vertex its window point; each computed once for the frame.
    surface->updateLighting();
    projectVertices();

    // Column by column: from the far side of the surface towards the default observer, so
    // nearer columns cover farther ones. There is no other depth ordering. The fills go to the
    // back end a slice of columns at a time, in that order, which bounds the memory they take.
    const std::int64_t cols = surface->cols;
    const std::int64_t sliceCols = std::max<std::int64_t>(1, (std::int64_t{1} << 17) / triangleRows);
    for (std::int64_t first = 0; first < triangleCols; first += sliceCols) {
        const std::int64_t count = std::min(sliceCols, triangleCols - first);
        platform::Fill* fills =
            platform::reserveFills(cycle.context, static_cast<std::size_t>(count * triangleRows));
        Workers::shared().forRange(count, std::max<std::int64_t>(1, 16384 / triangleRows),
                                   [&](std::int64_t begin, std::int64_t end) {
                                       for (std::int64_t k = begin; k < end; ++k) {
                                           const std::int64_t c = first + k;
                                           platform::Fill* out = fills + k * triangleRows;
                                           for (std::int64_t r = 0; r < triangleRows; ++r) {
                                               // Triangle row 2i holds the cell's corners A, B, C; row 2i + 1
                                               // holds B, D, C.
                                               const std::int64_t i = r / 2;
                                               const platform::WindowPoint* top =
                                                   vertexPoints.data() + i * cols + c;
                                               const platform::WindowPoint* below = top + cols;
                                               platform::Fill& f = out[r];
                                               if (r % 2 == 0) {
                                                   f.corners[0] = top[0];
                                                   f.corners[1] = top[1];
                                                   f.corners[2] = below[0];
                                               } else {
                                                   f.corners[0] = top[1];
                                                   f.corners[1] = below[1];
                                                   f.corners[2] = below[0];
                                               }
                                               f.colour = shade(surface->triangles[r][c].lightCos);
                                           }
                                       }
                                   });
        platform::drawFills(cycle.context);
    }
}

void Scene::drawTriangle(platform::DrawContext& context, Triangle t) {
    const Triangle q = projectTriangle(t);
    const double k = frameScale;
    const platform::WindowPoint corners[3] = {
        {toInt(q.p0.x * k), toInt(q.p0.y * k)},
        {toInt(q.p1.x * k), toInt(q.p1.y * k)},
        {toInt(q.p2.x * k), toInt(q.p2.y * k)},
    };
    platform::fillTriangle(context, corners, shade(t.lightCos));
}

}  // namespace morvane
