#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/Platform.h"
#include "platform/rasterizer/ExactProducts.h"
#include "platform/rasterizer/Rasterizer.h"
#include "platform/rasterizer/SteppedRows.h"
#include "platform/rasterizer/TriangleRows.h"

// One triangle's fill, the steps of rasterizeTriangle: the rows it can reach, its corners turned so
// that its interior lies on the positive side of its edges, then its rows by the definition
// (fillRows) or by the definition's stepped twin where the corners are narrow. The tests take the
// same steps with the definition alone, to hold the twin to it.
namespace morvane::platform {

// Which rows fill a triangle: the fastest that gives its pixels (rasterizeTriangle), or the
// definition always.
enum class RowFill { fastest, definition };

// rasterizeTriangle, with its rows filled as asked.
inline void rasterizeTriangleBy(RowFill fill, const PixelFrame& frame, const WindowPoint (&corners)[3],
                                Colour colour, std::int32_t yBegin, std::int32_t yEnd) {
    WindowPoint a = corners[0];
    WindowPoint b = corners[1];
    WindowPoint c = corners[2];
    // Rows whose point can lie inside, clipped to the frame and the band. The bottom row can meet
    // only a bottom edge or the bottom corner, neither of which belongs to the triangle.
    const std::int64_t top = std::min({a.y, b.y, c.y});
    const std::int64_t bottom = std::max({a.y, b.y, c.y});
    const std::int64_t rowBegin = std::max<std::int64_t>({top, 0, yBegin});
    const std::int64_t rowEnd = std::min<std::int64_t>({bottom, frame.height, yEnd});
    if (rowBegin >= rowEnd) {
        return;
    }
    const int orientation = compareProducts(std::int64_t{b.x} - a.x, std::int64_t{c.y} - a.y,
                                            std::int64_t{b.y} - a.y, std::int64_t{c.x} - a.x);
    if (orientation == 0) {
        return;  // degenerate: no interior
    }
    if (orientation < 0) {
        std::swap(b, c);
    }
    const Edge edges[3] = {makeEdge(a, b), makeEdge(b, c), makeEdge(c, a)};
    if (fill == RowFill::fastest && narrow(a) && narrow(b) && narrow(c)) {
        fillRowsStepped(frame, edges, rowBegin, rowEnd, colour);
    } else {
        fillRows(frame, edges, rowBegin, rowEnd, colour);
    }
}

}  // namespace morvane::platform
