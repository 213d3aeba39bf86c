#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/rasterizer/ExactProducts.h"
#include "platform/rasterizer/TriangleRows.h"

// The fast twin of fillRows (TriangleFill.cpp): the same pixels for narrow corners, each edge's
// bound followed from row to row without a division. Inline, for rasterizeTriangle (which compiles
// it into itself) and for the tests that hold it to fillRows.
namespace morvane::platform {

// One bound of a row's run, floor((S*v + C) / D) with D > 0, followed from row to row without a
// division: the quotient and the remainder step by those of S / D.
struct Bound {
    std::int64_t q;
    std::int64_t r;
    std::int64_t d;
    std::int64_t stepQ;
    std::int64_t stepR;

    // Left unset until started for an edge: a triangle fills rows for at most two. Started in place,
    // field by field, rather than made and copied in.
    // The bound in row v; stepping says whether it will go on to further rows (a triangle of one
    // row, most of a large grid's, does without the step's division).
    void start(std::int64_t slope, std::int64_t constant, std::int64_t divisor, std::int64_t v,
               bool stepping) {
        d = divisor;
        const std::int64_t n = slope * v + constant;
        q = floorDiv(n, divisor);
        r = n - q * divisor;
        stepQ = stepping ? floorDiv(slope, divisor) : 0;
        stepR = slope - stepQ * divisor;
    }
    void next() {
        q += stepQ;
        r += stepR;
        if (r >= d) {
            ++q;
            r -= d;
        }
    }
};

// A triangle's bounds sorted by the side of the run they limit, each with the shift from its edge's
// w = x - ax back to x. At most two upper and two lower bounds: a triangle has three edges. Only the
// first count entries of each are set and read; clearing them all for every triangle cost a large
// grid's frame more than its pixels.
struct RowBounds {
    std::int64_t upperShift[3];
    std::int64_t lowerShift[3];
    int upperCount = 0;
    int lowerCount = 0;
    const Edge* flat[3];
    int flatCount = 0;
    Bound upper[3];
    Bound lower[3];
};

// Each edge's bound written as one floor, w <= floor((dx*v - [strict]) / dy) for dy > 0 and
// w >= floor((-dx*v + |dy| - [inclusive]) / |dy|) for dy < 0: the ceilings of fillRows turned into
// floors, taken in the first row.
inline void startBounds(const Edge (&edges)[3], std::int64_t yBegin, std::int64_t yEnd, RowBounds& b) {
    const bool stepping = yEnd - yBegin > 1;
    for (const Edge& e : edges) {
        const std::int64_t v = yBegin - e.ay;
        if (e.dy == 0) {
            b.flat[b.flatCount++] = &e;
        } else if (e.dy > 0) {
            b.upper[b.upperCount].start(e.dx, e.inclusive ? 0 : -1, e.dy, v, stepping);
            b.upperShift[b.upperCount++] = e.ax;
        } else {
            b.lower[b.lowerCount].start(-e.dx, -e.dy - (e.inclusive ? 1 : 0), -e.dy, v, stepping);
            b.lowerShift[b.lowerCount++] = e.ax;
        }
    }
}

// The rows of fillRows, for narrow corners only.
inline void fillRowsStepped(const PixelFrame& frame, const Edge (&edges)[3], std::int64_t yBegin,
                            std::int64_t yEnd, Colour colour) {
    RowBounds b;
    startBounds(edges, yBegin, yEnd, b);
    for (std::int64_t y = yBegin; y < yEnd; ++y) {
        std::int64_t lo = 0;
        std::int64_t hi = std::int64_t{frame.width} - 1;
        for (int k = 0; k < b.flatCount; ++k) {
            if (!flatEdgeAdmits(*b.flat[k], y - b.flat[k]->ay)) {
                hi = -1;
            }
        }
        for (int k = 0; k < b.upperCount; ++k) {
            hi = std::min(hi, b.upper[k].q + b.upperShift[k]);
        }
        for (int k = 0; k < b.lowerCount; ++k) {
            lo = std::max(lo, b.lower[k].q + b.lowerShift[k]);
        }
        if (lo <= hi) {
            Colour* row = frame.pixels + y * frame.width;
            std::fill(row + lo, row + hi + 1, colour);
        }
        if (y + 1 < yEnd) {
            for (int k = 0; k < b.upperCount; ++k) {
                b.upper[k].next();
            }
            for (int k = 0; k < b.lowerCount; ++k) {
                b.lower[k].next();
            }
        }
    }
}

}  // namespace morvane::platform
