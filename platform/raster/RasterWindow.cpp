#include "platform/raster/RasterWindow.h"

#include "platform/raster/Caption.h"

#include <algorithm>
#include <utility>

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

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {  // b > 0
    const std::int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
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

// Fills, row by row, the pixels whose integer point (x, y) is inside all three edges: GDI
// addresses a pixel by its integer coordinates, and Polygon with a null pen fills exactly these.
// The edge value n - dy*w, with n = dx*(y-ay) and w = x-ax, must be positive (or zero on an
// inclusive edge); each edge bounds x on one side, so a row costs three divisions, not one test
// per pixel.
template <bool wide>
void fillRows(std::vector<Colour>& pixels, std::int64_t width, const Edge (&edges)[3], std::int64_t yBegin,
              std::int64_t yEnd, Colour colour) {
    for (std::int64_t y = yBegin; y < yEnd; ++y) {
        std::int64_t lo = 0;
        std::int64_t hi = width - 1;
        for (const Edge& e : edges) {
            const std::int64_t v = y - e.ay;
            if (e.dy == 0) {
                // n = dx*v; the sign of dx*v is that of the product of the signs.
                const int sign = (e.dx == 0 || v == 0) ? 0 : ((e.dx < 0) != (v < 0) ? -1 : 1);
                if (!(sign > 0 || (sign == 0 && e.inclusive))) {
                    hi = -1;
                }
            } else if (e.dy > 0) {
                // dy*w < n (or <=): w <= floor(n/dy), or ceil(n/dy) - 1 when strict.
                std::int64_t wMax;
                if constexpr (wide) {
                    wMax = e.inclusive ? divideProduct(e.dx, v, e.dy, false)
                                       : divideProduct(e.dx, v, e.dy, true) - 1;
                } else {
                    wMax = e.inclusive ? floorDiv(e.dx * v, e.dy) : ceilDiv(e.dx * v, e.dy) - 1;
                }
                hi = std::min(hi, wMax + e.ax);
            } else {
                // |dy|*w > -n (or >=): w >= ceil(-n/|dy|), or floor(-n/|dy|) + 1 when strict.
                std::int64_t wMin;
                if constexpr (wide) {
                    wMin = e.inclusive ? divideProduct(-e.dx, v, -e.dy, true)
                                       : divideProduct(-e.dx, v, -e.dy, false) + 1;
                } else {
                    wMin = e.inclusive ? ceilDiv(-e.dx * v, -e.dy) : floorDiv(-e.dx * v, -e.dy) + 1;
                }
                lo = std::max(lo, wMin + e.ax);
            }
        }
        if (lo > hi) {
            continue;
        }
        auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y * width);
        std::fill(row + static_cast<std::ptrdiff_t>(lo), row + static_cast<std::ptrdiff_t>(hi) + 1, colour);
    }
}

bool narrow(const WindowPoint& p) {
    return p.x >= -narrowLimit && p.x <= narrowLimit && p.y >= -narrowLimit && p.y <= narrowLimit;
}

}  // namespace

void rasterizeTriangle(std::vector<Colour>& pixels, std::int32_t width, std::int32_t height,
                       const WindowPoint (&corners)[3], Colour colour) {
    WindowPoint a = corners[0];
    WindowPoint b = corners[1];
    WindowPoint c = corners[2];
    const int orientation = compareProducts(std::int64_t{b.x} - a.x, std::int64_t{c.y} - a.y,
                                            std::int64_t{b.y} - a.y, std::int64_t{c.x} - a.x);
    if (orientation == 0) {
        return;  // degenerate: no interior
    }
    if (orientation < 0) {
        std::swap(b, c);
    }
    const Edge edges[3] = {makeEdge(a, b), makeEdge(b, c), makeEdge(c, a)};

    // Rows whose point can lie inside, clipped to the frame. The bottom row can meet only a bottom
    // edge or the bottom corner, neither of which belongs to the triangle.
    const std::int64_t top = std::min({a.y, b.y, c.y});
    const std::int64_t bottom = std::max({a.y, b.y, c.y});
    const std::int64_t yBegin = std::max<std::int64_t>(top, 0);
    const std::int64_t yEnd = std::min<std::int64_t>(bottom, height);
    if (yBegin >= yEnd) {
        return;
    }
    if (narrow(a) && narrow(b) && narrow(c)) {
        fillRows<false>(pixels, width, edges, yBegin, yEnd, colour);
    } else {
        fillRows<true>(pixels, width, edges, yBegin, yEnd, colour);
    }
}

Window::Window(std::int32_t width, std::int32_t height)
    : width(width),
      height(height),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background),
      context{this} {}

void invalidate(Window& window) {
    window.invalidated = true;
}

DrawContext& beginPaint(Window& window) {
    if (window.invalidated) {
        std::fill(window.pixels.begin(), window.pixels.end(), Window::background);
        window.fills.clear();
        window.texts.clear();
        window.invalidated = false;
        ++window.drawings;
    }
    window.painting = true;
    return window.context;
}

void endPaint(Window& window, DrawContext&) {
    window.painting = false;
}

void fillTriangle(DrawContext& context, const WindowPoint (&corners)[3], Colour colour) {
    Window& window = *context.window;
    rasterizeTriangle(window.pixels, window.width, window.height, corners, colour);
    window.fills.push_back(Fill{{corners[0], corners[1], corners[2]}, colour});
    ++window.drawings;
}

// Captions are drawn into the frame and recorded, for vector output.
void drawText(DrawContext& context, std::int32_t x, std::int32_t y, std::string_view text, Colour colour) {
    Window& window = *context.window;
    window.texts.push_back(TextRecord{x, y, std::string(text), colour});
    std::string problem;
    if (!drawCaption(window, x, y, text, colour, problem)) {
        window.captionProblem = problem;
    }
    ++window.drawings;
}

// A frame in memory has nobody watching it: there is nothing to wait for, but a watcher (an
// animation being recorded) learns how long the frame stays.
void pause(Window& window, std::uint32_t milliseconds) {
    if (window.onPause) {
        window.onPause(window, milliseconds);
    }
}

}  // namespace morvane::platform
