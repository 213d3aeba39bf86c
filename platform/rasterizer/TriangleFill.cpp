// One triangle's fill: the definition of its pixels (fillRows), and rasterizeTriangle, which takes
// the definition's stepped twin wherever the corners allow.
#include <algorithm>

#include "platform/rasterizer/ExactProducts.h"
#include "platform/rasterizer/Rasterizer.h"
#include "platform/rasterizer/TriangleFill.h"
#include "platform/rasterizer/TriangleRows.h"

namespace morvane::platform {

// GDI addresses a pixel by its integer coordinates, and Polygon with a null pen fills exactly the
// pixels whose point (x, y) is inside all three edges. The edge value n - dy*w, with n = dx*(y-ay)
// and w = x-ax, must be positive (or zero on an inclusive edge); each edge bounds x on one side, so
// a row costs three divisions, not one test per pixel.
void fillRows(const PixelFrame& frame, const Edge (&edges)[3], std::int64_t yBegin, std::int64_t yEnd,
              Colour colour) {
    for (std::int64_t y = yBegin; y < yEnd; ++y) {
        std::int64_t lo = 0;
        std::int64_t hi = std::int64_t{frame.width} - 1;
        for (const Edge& e : edges) {
            const std::int64_t v = y - e.ay;
            if (e.dy == 0) {
                if (!flatEdgeAdmits(e, v)) {
                    hi = -1;
                }
            } else if (e.dy > 0) {
                // dy*w < n (or <=): w <= floor(n/dy), or ceil(n/dy) - 1 when strict.
                const std::int64_t wMax = e.inclusive ? divideProduct(e.dx, v, e.dy, false)
                                                      : divideProduct(e.dx, v, e.dy, true) - 1;
                hi = std::min(hi, wMax + e.ax);
            } else {
                // |dy|*w > -n (or >=): w >= ceil(-n/|dy|), or floor(-n/|dy|) + 1 when strict.
                const std::int64_t wMin = e.inclusive ? divideProduct(-e.dx, v, -e.dy, true)
                                                      : divideProduct(-e.dx, v, -e.dy, false) + 1;
                lo = std::max(lo, wMin + e.ax);
            }
        }
        if (lo > hi) {
            continue;
        }
        Colour* row = frame.pixels + y * frame.width;
        std::fill(row + lo, row + hi + 1, colour);
    }
}

// Flattened: the steps of a triangle's fill, kept in the headers of this folder by job, compile into
// this one function with no call between them (the far corners' exact division aside), as when
// they lay in one file. It fills every triangle of a frame, most of them only a row or two high,
// where a call or a copy of a bound between the steps costs more than the step.
[[gnu::flatten]] void rasterizeTriangle(const PixelFrame& frame, const WindowPoint (&corners)[3],
                                        Colour colour, std::int32_t yBegin, std::int32_t yEnd) {
    rasterizeTriangleBy(RowFill::fastest, frame, corners, colour, yBegin, yEnd);
}

}  // namespace morvane::platform
