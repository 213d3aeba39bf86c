#include "platform/raster/RasterWindow.h"

#include <algorithm>
#include <utility>

namespace morvane::platform {

namespace {

// Corners are arbitrary int32 values, so an edge function needs up to 66 bits.
__extension__ typedef __int128 Wide;

// Corners within this bound keep every edge value within 64 bits: the common, fast case.
constexpr std::int64_t narrowLimit = std::int64_t{1} << 20;

template <class I>
I floorDiv(I a, I b) {  // b > 0
    I q = a / b;
    if (a % b != 0 && a < 0) {
        --q;
    }
    return q;
}

template <class I>
I ceilDiv(I a, I b) {  // b > 0
    I q = a / b;
    if (a % b != 0 && a > 0) {
        ++q;
    }
    return q;
}

// A directed edge of a triangle whose corners run so that its interior lies on the positive side.
struct Edge {
    std::int64_t ax;
    std::int64_t ay;
    std::int64_t dx;
    std::int64_t dy;
    // Pixels whose centre lies exactly on a left or a top edge belong to the triangle.
    bool inclusive;
};

Edge makeEdge(const WindowPoint& a, const WindowPoint& b) {
    Edge e{a.x, a.y, std::int64_t{b.x} - a.x, std::int64_t{b.y} - a.y, false};
    e.inclusive = e.dy < 0 || (e.dy == 0 && e.dx > 0);
    return e;
}

// Fills, row by row, the pixels whose centre (x + 1/2, y + 1/2) is inside all three edges. In
// doubled coordinates the centre is (2x + 1, 2y + 1) and the edge value dx*(2y+1-2ay) -
// dy*(2x+1-2ax) must be positive (or zero on an inclusive edge); each edge bounds x on one side,
// so a row costs three divisions, not one test per pixel.
template <class I>
void fillRows(std::vector<Colour>& pixels, const Edge (&edges)[3], std::int64_t yBegin, std::int64_t yEnd,
              Colour colour) {
    for (std::int64_t y = yBegin; y < yEnd; ++y) {
        I lo = 0;
        I hi = Window::width - 1;
        for (const Edge& e : edges) {
            const I n = I(e.dx) * I(2 * y + 1 - 2 * e.ay);
            if (e.dy == 0) {
                if (!(n > 0 || (n == 0 && e.inclusive))) {
                    hi = -1;
                }
            } else if (e.dy > 0) {
                const I wMax = floorDiv<I>(e.inclusive ? n : n - 1, I(e.dy));
                hi = std::min(hi, floorDiv<I>(wMax - 1 + I(2 * e.ax), I(2)));
            } else {
                const I wMin = ceilDiv<I>(e.inclusive ? -n : -n + 1, I(-e.dy));
                lo = std::max(lo, ceilDiv<I>(wMin - 1 + I(2 * e.ax), I(2)));
            }
        }
        if (lo > hi) {
            continue;
        }
        auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y * Window::width);
        std::fill(row + static_cast<std::ptrdiff_t>(lo), row + static_cast<std::ptrdiff_t>(hi) + 1, colour);
    }
}

bool narrow(const WindowPoint& p) {
    return p.x >= -narrowLimit && p.x <= narrowLimit && p.y >= -narrowLimit && p.y <= narrowLimit;
}

}  // namespace

void rasterizeTriangle(std::vector<Colour>& pixels, const WindowPoint (&corners)[3], Colour colour) {
    WindowPoint a = corners[0];
    WindowPoint b = corners[1];
    WindowPoint c = corners[2];
    const Wide area2 = Wide(std::int64_t{b.x} - a.x) * (std::int64_t{c.y} - a.y) -
                       Wide(std::int64_t{b.y} - a.y) * (std::int64_t{c.x} - a.x);
    if (area2 == 0) {
        return;  // degenerate: no interior
    }
    if (area2 < 0) {
        std::swap(b, c);
    }
    const Edge edges[3] = {makeEdge(a, b), makeEdge(b, c), makeEdge(c, a)};

    // Rows whose centre can lie inside, clipped to the frame.
    const std::int64_t top = std::min({a.y, b.y, c.y});
    const std::int64_t bottom = std::max({a.y, b.y, c.y});
    const std::int64_t yBegin = std::max<std::int64_t>(top, 0);
    const std::int64_t yEnd = std::min<std::int64_t>(bottom, Window::height);
    if (yBegin >= yEnd) {
        return;
    }
    if (narrow(a) && narrow(b) && narrow(c)) {
        fillRows<std::int64_t>(pixels, edges, yBegin, yEnd, colour);
    } else {
        fillRows<Wide>(pixels, edges, yBegin, yEnd, colour);
    }
}

Window::Window()
    : pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background), context{this} {}

void invalidate(Window& window) {
    window.invalidated = true;
}

DrawContext& beginPaint(Window& window) {
    if (window.invalidated) {
        std::fill(window.pixels.begin(), window.pixels.end(), Window::background);
        window.fills.clear();
        window.texts.clear();
        window.invalidated = false;
    }
    window.painting = true;
    return window.context;
}

void endPaint(Window& window, DrawContext&) {
    window.painting = false;
}

void fillTriangle(DrawContext& context, const WindowPoint (&corners)[3], Colour colour) {
    Window& window = *context.window;
    rasterizeTriangle(window.pixels, corners, colour);
    window.fills.push_back(Fill{{corners[0], corners[1], corners[2]}, colour});
}

// Captions are recorded only; nothing the raster back end serves draws them.
void drawText(DrawContext& context, std::int32_t x, std::int32_t y, std::string_view text, Colour colour) {
    context.window->texts.push_back(TextRecord{x, y, std::string(text), colour});
}

// A frame in memory has nobody watching it: there is nothing to wait for.
void pause(Window&, std::uint32_t) {}

}  // namespace morvane::platform
