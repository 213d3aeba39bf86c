#pragma once

#include <cstdint>
#include <optional>

#include "scene/Scene.h"

namespace morvane::web {

// A grid point of the surface and its height as the surface holds it.
struct PickedPoint {
    std::int64_t row = 0;
    std::int64_t col = 0;
    double height = 0;
};

// The grid point under pixel (x, y) of the frame the scene last painted: of the triangle painted
// last over that pixel (the paint goes column by column of triangles, each column's rows in order,
// later fills covering earlier ones), the corner nearest the pixel. The pixel is tested with the
// rasterizer's own rule, so the point is of the triangle the user sees there. None over the
// background.
std::optional<PickedPoint> pickPoint(const Scene& scene, std::int32_t x, std::int32_t y);

}  // namespace morvane::web
