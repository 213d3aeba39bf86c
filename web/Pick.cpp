#include "web/Pick.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "platform/rasterizer/Rasterizer.h"

namespace morvane::web {

namespace {

// Whether the fill with these corners covers pixel (x, y): the triangle moved so that the pixel is
// a one-pixel frame's only one, which the rasterizer fills or not by its rule (a whole shift keeps
// which integer points lie inside). A corner that the shift would take out of int32 is far beyond
// the frame: such a triangle is tested as not covering.
bool covers(const std::array<platform::WindowPoint, 3>& corners, std::int32_t x, std::int32_t y) {
    platform::WindowPoint moved[3];
    for (int k = 0; k < 3; ++k) {
        const std::int64_t mx = std::int64_t{corners[k].x} - x;
        const std::int64_t my = std::int64_t{corners[k].y} - y;
        if (mx < INT32_MIN || mx > INT32_MAX || my < INT32_MIN || my > INT32_MAX) {
            return false;
        }
        moved[k] = {static_cast<std::int32_t>(mx), static_cast<std::int32_t>(my)};
    }
    platform::Colour pixel = 0;
    platform::rasterizeTriangle(platform::PixelFrame{&pixel, 1, 1}, moved, 1, 0, 1);
    return pixel == 1;
}

}  // namespace

std::optional<PickedPoint> pickPoint(const Scene& scene, std::int32_t x, std::int32_t y) {
    const Surface* surface = scene.surface.get();
    if (!surface || surface->triangleRows() == 0 || surface->triangleCols() == 0) {
        return std::nullopt;
    }
    const auto& points = scene.vertexPoints();
    const std::int64_t cols = surface->colCount();
    const std::int64_t triangleRows = surface->triangleRows();
    if (points.size() != static_cast<std::size_t>(surface->rowCount()) * static_cast<std::size_t>(cols)) {
        return std::nullopt;
    }
    // Backwards through the paint order: the first triangle that covers the pixel is the one seen.
    for (std::int64_t j = surface->triangleCols() - 1; j >= 0; --j) {
        for (std::int64_t r = triangleRows - 1; r >= 0; --r) {
            // Triangle row 2i holds the cell's corners A, B, C; row 2i + 1 holds B, D, C.
            const std::int64_t i = r / 2;
            const std::array<std::array<std::int64_t, 2>, 3> grid =
                r % 2 == 0
                    ? std::array<std::array<std::int64_t, 2>, 3>{{{i, j}, {i, j + 1}, {i + 1, j}}}
                    : std::array<std::array<std::int64_t, 2>, 3>{{{i, j + 1}, {i + 1, j + 1}, {i + 1, j}}};
            std::array<platform::WindowPoint, 3> corners;
            for (int k = 0; k < 3; ++k) {
                corners[k] = points[static_cast<std::size_t>(grid[k][0] * cols + grid[k][1])];
            }
            const auto [left, right] = std::minmax({corners[0].x, corners[1].x, corners[2].x});
            const auto [top, bottom] = std::minmax({corners[0].y, corners[1].y, corners[2].y});
            if (x < left || x > right || y < top || y > bottom || !covers(corners, x, y)) {
                continue;
            }
            // In doubles: corners far out would overflow a 64-bit square.
            int nearest = 0;
            double best = HUGE_VAL;
            for (int k = 0; k < 3; ++k) {
                const auto dx = static_cast<double>(corners[k].x) - x;
                const auto dy = static_cast<double>(corners[k].y) - y;
                if (dx * dx + dy * dy < best) {
                    best = dx * dx + dy * dy;
                    nearest = k;
                }
            }
            const std::int64_t row = grid[nearest][0];
            const std::int64_t col = grid[nearest][1];
            return PickedPoint{row, col, surface->heightGrid()[row][col]};
        }
    }
    return std::nullopt;
}

}  // namespace morvane::web
