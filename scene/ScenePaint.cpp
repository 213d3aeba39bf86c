#include <cmath>

#include "geometry/Conversion.h"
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
    // Column by column: from the far side of the surface towards the default observer, so
    // nearer columns cover farther ones. There is no other depth ordering.
    for (std::int64_t c = 0; c < triangleCols; ++c) {
        for (std::int64_t r = 0; r < triangleRows; ++r) {
            drawTriangle(cycle.context, surface->getTriangle(static_cast<int>(r), static_cast<int>(c)));
        }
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
    // The sign of the cosine does not matter: a facet facing away is shaded like one facing the light.
    const std::int32_t green = toInt(std::fabs(t.lightCos) * 255) & 0xFF;
    const platform::Colour colour = static_cast<platform::Colour>(green) * 256;
    platform::fillTriangle(context, corners, colour);
}

}  // namespace morvane
