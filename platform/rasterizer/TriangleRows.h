#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/Platform.h"
#include "platform/rasterizer/ExactProducts.h"
#include "platform/rasterizer/Rasterizer.h"

// One triangle's fill, row by row, inside the rasterizer: the triangle turned into three directed
// edges and the rows to scan (triangleRows), then the rows filled by the definition (fillRows) or by
// its fast twin (fillRowsStepped, SteppedRows.h). rasterizeTriangle is these steps; tests call them
// one by one to hold the twin to the definition.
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

// A triangle ready to fill: its edges with the interior on their positive side, the rows begin to
// end - 1 that can hold its pixels (clipped to the frame and the band asked for), and whether its
// corners are narrow (all within narrowLimit).
struct TriangleRows {
    Edge edges[3];
    std::int64_t begin;
    std::int64_t end;
    bool narrow;
};

inline bool narrow(const WindowPoint& p) {
    return p.x >= -narrowLimit && p.x <= narrowLimit && p.y >= -narrowLimit && p.y <= narrowLimit;
}

// False when the triangle fills nothing in rows yBegin to yEnd - 1 of the frame: it lies outside
// them, or its corners are collinear.
inline bool triangleRows(const PixelFrame& frame, const WindowPoint (&corners)[3], std::int32_t yBegin,
                         std::int32_t yEnd, TriangleRows& rows) {
    WindowPoint a = corners[0];
    WindowPoint b = corners[1];
    WindowPoint c = corners[2];
    // Rows whose point can lie inside, clipped to the frame and the band. The bottom row can meet
    // only a bottom edge or the bottom corner, neither of which belongs to the triangle.
    const std::int64_t top = std::min({a.y, b.y, c.y});
    const std::int64_t bottom = std::max({a.y, b.y, c.y});
    rows.begin = std::max<std::int64_t>({top, 0, yBegin});
    rows.end = std::min<std::int64_t>({bottom, frame.height, yEnd});
    if (rows.begin >= rows.end) {
        return false;
    }
    const int orientation = compareProducts(std::int64_t{b.x} - a.x, std::int64_t{c.y} - a.y,
                                            std::int64_t{b.y} - a.y, std::int64_t{c.x} - a.x);
    if (orientation == 0) {
        return false;  // degenerate: no interior
    }
    if (orientation < 0) {
        std::swap(b, c);
    }
    rows.edges[0] = makeEdge(a, b);
    rows.edges[1] = makeEdge(b, c);
    rows.edges[2] = makeEdge(c, a);
    rows.narrow = narrow(a) && narrow(b) && narrow(c);
    return true;
}

// The definition of the fill: in each row, the pixels whose integer point lies inside all three
// edges (on a left or a top edge included), each edge's bound found by an exact division. Exact for
// any int32 corners. Every faster path must fill exactly these pixels.
void fillRows(const PixelFrame& frame, const TriangleRows& rows, Colour colour);

}  // namespace morvane::platform
