#include "platform/rasterizer/Rasterizer.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "parallel/Workers.h"

namespace morvane::platform {

namespace {

// Corners within this bound keep every edge value within 64 bits: the common, fast case. Beyond
// it (corners can be any int32, products beyond 64 bits) the exact products go through a 128-bit
// magnitude of our own, since the 32-bit targets have no 128-bit integer type.
constexpr std::int64_t narrowLimit = std::int64_t{1} << 20;

// Quotients beyond this are far outside the frame; they are clamped so sums stay in 64 bits.
constexpr std::int64_t saturation = std::int64_t{1} << 62;

struct Magnitude {
    std::uint64_t hi;
    std::uint64_t lo;
};

std::uint64_t absolute(std::int64_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

Magnitude multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu;
    const std::uint64_t a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFu;
    const std::uint64_t b1 = b >> 32;
    const std::uint64_t low = a0 * b0;
    const std::uint64_t cross1 = a1 * b0;
    const std::uint64_t cross2 = a0 * b1;
    const std::uint64_t middle = (low >> 32) + (cross1 & 0xFFFFFFFFu) + (cross2 & 0xFFFFFFFFu);
    return {a1 * b1 + (cross1 >> 32) + (cross2 >> 32) + (middle >> 32), (middle << 32) | (low & 0xFFFFFFFFu)};
}

// Sign of a*b - c*d, exactly.
int compareProducts(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    const int s1 = (a == 0 || b == 0) ? 0 : ((a < 0) != (b < 0) ? -1 : 1);
    const int s2 = (c == 0 || d == 0) ? 0 : ((c < 0) != (d < 0) ? -1 : 1);
    if (s1 != s2) {
        return s1 > s2 ? 1 : -1;
    }
    if (s1 == 0) {
        return 0;
    }
    const Magnitude m1 = multiply(absolute(a), absolute(b));
    const Magnitude m2 = multiply(absolute(c), absolute(d));
    const int order =
        m1.hi != m2.hi ? (m1.hi > m2.hi ? 1 : -1) : (m1.lo != m2.lo ? (m1.lo > m2.lo ? 1 : -1) : 0);
    return s1 * order;
}

// floor(a*b / d) (or the ceiling), d > 0, exactly, clamped to +-saturation.
std::int64_t divideProduct(std::int64_t a, std::int64_t b, std::int64_t d, bool ceiling) {
    const bool negative = (a < 0) != (b < 0);
    const Magnitude p = multiply(absolute(a), absolute(b));
    const std::uint64_t divisor = static_cast<std::uint64_t>(d);
    std::uint64_t quotient = 0;
    bool exact = true;
    if (p.hi >= divisor) {
        quotient = static_cast<std::uint64_t>(saturation);
    } else {
        // Long division of the 128-bit magnitude; the remainder stays below the divisor.
        std::uint64_t remainder = p.hi;
        for (int bit = 63; bit >= 0; --bit) {
            const bool carry = (remainder >> 63) != 0;
            remainder = (remainder << 1) | ((p.lo >> bit) & 1u);
            quotient <<= 1;
            if (carry || remainder >= divisor) {
                remainder -= divisor;
                quotient |= 1u;
            }
        }
        exact = remainder == 0;
        quotient = std::min(quotient, static_cast<std::uint64_t>(saturation));
    }
    const auto q = static_cast<std::int64_t>(quotient);
    // Rounding a magnitude up or down, depending on the sign and the direction asked for.
    const bool roundUp = !exact && (negative != ceiling);
    const std::int64_t magnitude = roundUp ? q + 1 : q;
    return negative ? -magnitude : magnitude;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {  // b > 0
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// A directed edge of a triangle whose corners run so that its interior lies on the positive side.
struct Edge {
    std::int64_t ax;
    std::int64_t ay;
    std::int64_t dx;
    std::int64_t dy;
    // Pixels whose point lies exactly on a left or a top edge belong to the triangle.
    bool inclusive;
};

Edge makeEdge(const WindowPoint& a, const WindowPoint& b) {
    Edge e{a.x, a.y, std::int64_t{b.x} - a.x, std::int64_t{b.y} - a.y, false};
    e.inclusive = e.dy < 0 || (e.dy == 0 && e.dx > 0);
    return e;
}

// Whether a row v rows below a horizontal edge's start lies on its inner side: the edge value is
// n = dx*v, whose sign is that of the product of the signs (zero counts on an inclusive edge).
bool flatEdgeAdmits(const Edge& e, std::int64_t v) {
    const int sign = (e.dx == 0 || v == 0) ? 0 : ((e.dx < 0) != (v < 0) ? -1 : 1);
    return sign > 0 || (sign == 0 && e.inclusive);
}

// Fills, row by row, the pixels whose integer point (x, y) is inside all three edges: GDI
// addresses a pixel by its integer coordinates, and Polygon with a null pen fills exactly these.
// The edge value n - dy*w, with n = dx*(y-ay) and w = x-ax, must be positive (or zero on an
// inclusive edge); each edge bounds x on one side, so a row costs three divisions, not one test
// per pixel.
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

// One bound of a row's run, floor((S*v + C) / D) with D > 0, followed from row to row without a
// division: the quotient and the remainder step by those of S / D.
struct Bound {
    std::int64_t q;
    std::int64_t r;
    std::int64_t d;
    std::int64_t stepQ;
    std::int64_t stepR;

    // Left unset until a bound is made for an edge: a triangle fills rows for at most two.
    Bound() = default;
    // The bound in row v; stepping says whether it will go on to further rows (a triangle of one
    // row, most of a large grid's, does without the step's division).
    Bound(std::int64_t slope, std::int64_t constant, std::int64_t divisor, std::int64_t v, bool stepping)
        : d(divisor) {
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

// The same rows as fillRows, for corners near enough that every product fits in 64 bits: each edge
// bound is written as one floor, w <= floor((dx*v - [strict]) / dy) for dy > 0 and
// w >= floor((-dx*v + |dy| - [inclusive]) / |dy|) for dy < 0, the ceilings of fillRows turned into
// floors, and stepped from row to row.
void fillRowsStepped(const PixelFrame& frame, const Edge (&edges)[3], std::int64_t yBegin, std::int64_t yEnd,
                     Colour colour) {
    // Only the first count entries of each are set and read; clearing them all for every triangle
    // cost a large grid's frame more than its pixels.
    std::int64_t upperShift[3];
    std::int64_t lowerShift[3];
    int upperCount = 0;
    int lowerCount = 0;
    const Edge* flat[3];
    int flatCount = 0;
    // At most two upper and two lower bounds: a triangle has three edges.
    Bound upper[3];
    Bound lower[3];
    const bool stepping = yEnd - yBegin > 1;
    for (const Edge& e : edges) {
        const std::int64_t v = yBegin - e.ay;
        if (e.dy == 0) {
            flat[flatCount++] = &e;
        } else if (e.dy > 0) {
            upper[upperCount] = Bound(e.dx, e.inclusive ? 0 : -1, e.dy, v, stepping);
            upperShift[upperCount++] = e.ax;
        } else {
            lower[lowerCount] = Bound(-e.dx, -e.dy - (e.inclusive ? 1 : 0), -e.dy, v, stepping);
            lowerShift[lowerCount++] = e.ax;
        }
    }
    for (std::int64_t y = yBegin; y < yEnd; ++y) {
        std::int64_t lo = 0;
        std::int64_t hi = std::int64_t{frame.width} - 1;
        for (int k = 0; k < flatCount; ++k) {
            if (!flatEdgeAdmits(*flat[k], y - flat[k]->ay)) {
                hi = -1;
            }
        }
        for (int k = 0; k < upperCount; ++k) {
            hi = std::min(hi, upper[k].q + upperShift[k]);
        }
        for (int k = 0; k < lowerCount; ++k) {
            lo = std::max(lo, lower[k].q + lowerShift[k]);
        }
        if (lo <= hi) {
            Colour* row = frame.pixels + y * frame.width;
            std::fill(row + lo, row + hi + 1, colour);
        }
        if (y + 1 < yEnd) {
            for (int k = 0; k < upperCount; ++k) {
                upper[k].next();
            }
            for (int k = 0; k < lowerCount; ++k) {
                lower[k].next();
            }
        }
    }
}

bool narrow(const WindowPoint& p) {
    return p.x >= -narrowLimit && p.x <= narrowLimit && p.y >= -narrowLimit && p.y <= narrowLimit;
}

}  // namespace

void rasterizeTriangle(const PixelFrame& frame, const WindowPoint (&corners)[3], Colour colour,
                       std::int32_t yBegin, std::int32_t yEnd) {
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
    if (narrow(a) && narrow(b) && narrow(c)) {
        fillRowsStepped(frame, edges, rowBegin, rowEnd, colour);
    } else {
        fillRows(frame, edges, rowBegin, rowEnd, colour);
    }
}

namespace {

// Fills are looked at in groups of this many, in paint order: a band passes over a group whose
// fills reach none of its rows with one comparison.
constexpr std::size_t groupSize = 64;

// A fill that reaches a row of the frame, and the rows it can reach, [top, bottom), clipped to
// the frame; offset is its place in its group.
struct LiveFill {
    std::uint32_t offset;
    std::int32_t top;
    std::int32_t bottom;
};

// How many of a group's fills reach the frame (the first live of the group's room for LiveFills),
// and the rows they reach together.
struct Group {
    std::uint32_t live;
    std::int32_t top;
    std::int32_t bottom;
};

struct Band {
    std::int32_t top;
    std::int32_t bottom;
};

// Rows top to bottom - 1 cut into at most wanted bands of about equal work, by the live fills each
// row holds; every row a live fill reaches lies in one band.
std::vector<Band> bandsByWork(const std::vector<Group>& groups, std::int32_t height, std::int64_t wanted) {
    // Each group's work spread evenly over its rows, in 1/256ths of a fill.
    std::vector<std::int64_t> change(static_cast<std::size_t>(height) + 1, 0);
    std::int32_t top = height;
    std::int32_t bottom = 0;
    for (const Group& g : groups) {
        if (g.live == 0) {
            continue;
        }
        const std::int64_t perRow =
            (std::int64_t{g.live} * 256 + (g.bottom - g.top) - 1) / (g.bottom - g.top);
        change[static_cast<std::size_t>(g.top)] += perRow;
        change[static_cast<std::size_t>(g.bottom)] -= perRow;
        top = std::min(top, g.top);
        bottom = std::max(bottom, g.bottom);
    }
    std::vector<Band> bands;
    if (top >= bottom) {
        return bands;
    }
    std::int64_t total = 0;
    std::int64_t rowWork = 0;
    for (std::int32_t y = top; y < bottom; ++y) {
        rowWork += change[static_cast<std::size_t>(y)];
        total += rowWork;
    }
    std::int64_t done = 0;
    std::int32_t begin = top;
    rowWork = 0;
    for (std::int32_t y = top; y < bottom; ++y) {
        rowWork += change[static_cast<std::size_t>(y)];
        done += rowWork;
        // The band ends once it holds its share of the work, counted from the start.
        const auto index = static_cast<std::int64_t>(bands.size());
        if (y + 1 == bottom || done * wanted >= total * (index + 1)) {
            bands.push_back(Band{begin, y + 1});
            begin = y + 1;
        }
    }
    return bands;
}

// The rows the fills reach together, each counted once per fill that reaches it.
std::int64_t rowsReached(const PixelFrame& frame, const Fill* fills, std::size_t count) {
    std::int64_t rows = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const WindowPoint(&c)[3] = fills[i].corners;
        const std::int32_t top = std::max({std::min({c[0].y, c[1].y, c[2].y}), 0});
        const std::int32_t bottom = std::min(std::max({c[0].y, c[1].y, c[2].y}), frame.height);
        rows += std::max(bottom - top, 0);
    }
    return rows;
}

}  // namespace

void rasterizeFills(const PixelFrame& frame, const Fill* fills, std::size_t count, Workers& workers) {
    if (frame.height <= 0 || count == 0) {
        return;
    }
    // A single thread fills the frame in one pass, and so do a few thousand fills that reach few
    // rows: handing them out takes longer than filling them. A few large triangles, such as a
    // small grid drawn across the whole frame, are worth the bands.
    std::int64_t threads = workers.threadCount();
    if (threads > 1 && count < 8192 && rowsReached(frame, fills, count) < 8192) {
        threads = 1;
    }
    if (threads == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            rasterizeTriangle(frame, fills[i].corners, fills[i].colour, 0, frame.height);
        }
        return;
    }
    // First each group of fills keeps those that reach the frame, with their rows. Then the rows
    // are cut into bands of about equal work, a few per thread, and every band fills the live
    // fills that reach it, group by group in paint order, clipped to its rows: a later triangle
    // covers an earlier one exactly as in one pass, whatever the bands.
    const std::size_t groupCount = (count + groupSize - 1) / groupSize;
    std::vector<Group> groups(groupCount);
    // Not cleared: each group writes its live fills before anybody reads them.
    const std::unique_ptr<LiveFill[]> live(new LiveFill[groupCount * groupSize]);
    workers.forRange(static_cast<std::int64_t>(groupCount), 32, [&](std::int64_t first, std::int64_t last) {
        for (auto g = static_cast<std::size_t>(first); g < static_cast<std::size_t>(last); ++g) {
            const std::size_t start = g * groupSize;
            const std::size_t end = std::min(count, start + groupSize);
            LiveFill* out = live.get() + start;
            Group group{0, frame.height, 0};
            for (std::size_t i = start; i < end; ++i) {
                const WindowPoint(&c)[3] = fills[i].corners;
                // The bottom row holds no pixel of the triangle (see rasterizeTriangle).
                const std::int32_t top = std::max({std::min({c[0].y, c[1].y, c[2].y}), 0});
                const std::int32_t bottom = std::min(std::max({c[0].y, c[1].y, c[2].y}), frame.height);
                if (top < bottom) {
                    out[group.live++] = LiveFill{static_cast<std::uint32_t>(i - start), top, bottom};
                    group.top = std::min(group.top, top);
                    group.bottom = std::max(group.bottom, bottom);
                }
            }
            groups[g] = group;
        }
    });
    const std::vector<Band> bands = bandsByWork(groups, frame.height, 4 * threads);
    workers.forRange(static_cast<std::int64_t>(bands.size()), 1, [&](std::int64_t first, std::int64_t last) {
        for (auto b = static_cast<std::size_t>(first); b < static_cast<std::size_t>(last); ++b) {
            const Band band = bands[b];
            for (std::size_t g = 0; g < groupCount; ++g) {
                const Group& group = groups[g];
                if (group.live == 0 || group.bottom <= band.top || group.top >= band.bottom) {
                    continue;
                }
                const Fill* base = fills + g * groupSize;
                const LiveFill* entries = live.get() + g * groupSize;
                for (std::uint32_t k = 0; k < group.live; ++k) {
                    const LiveFill& e = entries[k];
                    if (e.bottom > band.top && e.top < band.bottom) {
                        const Fill& f = base[e.offset];
                        rasterizeTriangle(frame, f.corners, f.colour, band.top, band.bottom);
                    }
                }
            }
        }
    });
}

}  // namespace morvane::platform
