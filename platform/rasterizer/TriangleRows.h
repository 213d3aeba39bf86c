#pragma once

#include <cstdint>

#include "platform/Platform.h"
#include "platform/rasterizer/Rasterizer.h"

// A triangle's rows by its three directed edges, inside the rasterizer: the edges, and the
// definition of the pixels they bound (fillRows). Its fast twin is fillRowsStepped (SteppedRows.h);
// TriangleFill.h puts a triangle's setup and the two together.
namespace morvane::platform {

// Corners within this bound keep every edge value within 64 bits: the common, fast case. Beyond it
// (corners can be any int32, products beyond 64 bits) the edges' products are taken exactly in
// 128 bits (ExactProducts.h).
constexpr std::int64_t narrowLimit = std::int64_t{1} << 20;

// A directed edge of a triangle whose corners run so that its interior lies on the positive side.
struct Edge {
    std::int64_t ax;
    std::int64_t ay;
    std::int64_t dx;
    std::int64_t dy;
    // Pixels whose point lies exactly on a left or a top edge belong to the triangle.
    bool inclusive;
};

inline Edge makeEdge(const WindowPoint& a, const WindowPoint& b) {
    Edge e{a.x, a.y, std::int64_t{b.x} - a.x, std::int64_t{b.y} - a.y, false};
    e.inclusive = e.dy < 0 || (e.dy == 0 && e.dx > 0);
    return e;
}

// Whether a row v rows below a horizontal edge's start lies on its inner side: the edge value is
// n = dx*v, whose sign is that of the product of the signs (zero counts on an inclusive edge).
inline bool flatEdgeAdmits(const Edge& e, std::int64_t v) {
    const int sign = (e.dx == 0 || v == 0) ? 0 : ((e.dx < 0) != (v < 0) ? -1 : 1);
    return sign > 0 || (sign == 0 && e.inclusive);
}

// Whether a corner lies within narrowLimit.
inline bool narrow(const WindowPoint& p) {
    return p.x >= -narrowLimit && p.x <= narrowLimit && p.y >= -narrowLimit && p.y <= narrowLimit;
}

// The definition of the fill: in each row, the pixels whose integer point lies inside all three
// edges (on a left or a top edge included), each edge's bound found by an exact division. Exact for
// any int32 corners. Every faster path must fill exactly these pixels.
void fillRows(const PixelFrame& frame, const Edge (&edges)[3], std::int64_t yBegin, std::int64_t yEnd,
              Colour colour);

}  // namespace morvane::platform
