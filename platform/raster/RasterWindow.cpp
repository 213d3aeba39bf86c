#include "platform/raster/RasterWindow.h"

#include "platform/raster/Caption.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "memory/FreshPages.h"
#include "parallel/Workers.h"
#include "platform/rasterizer/Rasterizer.h"

namespace morvane::platform {

void rasterizeTriangle(std::vector<Colour>& pixels, std::int32_t width, std::int32_t height,
                       const WindowPoint (&corners)[3], Colour colour) {
    const PixelFrame frame{pixels.data(), width, height};
    rasterizeTriangle(frame, corners, colour, 0, frame.height);
}

void rasterizeTriangle(FramePixels& pixels, std::int32_t width, std::int32_t height,
                       const WindowPoint (&corners)[3], Colour colour) {
    const PixelFrame frame{pixels.data(), width, height};
    rasterizeTriangle(frame, corners, colour, 0, frame.height);
}

Window::Window(std::int32_t width, std::int32_t height, Holds holds)
    : width(width), height(height), holds(holds), context{this, 0, {}} {
    if (holds == Holds::FillsOnly) {
        return;
    }
    // Painted white once allocated. The default frame, offered huge pages, is painted on this
    // thread, since huge pages come at a fraction of the cost of small ones faulted in one at a
    // time. A large frame is painted on the cores, to which its fresh pages come at once.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    pixels.resize(count);
    if (count * sizeof(Colour) >= (std::size_t{8} << 20)) {
        fillFresh(pixels.data(), count, background);
    } else if (count > 0) {
        // One row painted, then copied down: a block copy moves many pixels an instruction, where
        // a fill of a four-byte value goes one pixel at a time.
        const auto row = static_cast<std::size_t>(width);
        std::fill_n(pixels.begin(), row, background);
        for (std::size_t at = row; at < count; at += row) {
            std::memcpy(pixels.data() + at, pixels.data(), row * sizeof(Colour));
        }
    }
}

void Window::markDrawn(std::int64_t top, std::int64_t bottom) {
    if (holds == Holds::FillsOnly) {
        return;  // no pixel to clear
    }
    top = std::max<std::int64_t>(top, 0);
    bottom = std::min<std::int64_t>(bottom, height);
    if (top >= bottom) {
        return;
    }
    if (dirtyTop >= dirtyBottom) {
        dirtyTop = static_cast<std::int32_t>(top);
        dirtyBottom = static_cast<std::int32_t>(bottom);
    } else {
        dirtyTop = static_cast<std::int32_t>(std::min<std::int64_t>(dirtyTop, top));
        dirtyBottom = static_cast<std::int32_t>(std::max<std::int64_t>(dirtyBottom, bottom));
    }
}

namespace {
// The rows a triangle can fill: from its top corner to its bottom one.
void markTriangle(Window& window, const WindowPoint (&c)[3]) {
    window.markDrawn(std::min({c[0].y, c[1].y, c[2].y}),
                     std::int64_t{std::max({c[0].y, c[1].y, c[2].y})} + 1);
}

void markFills(Window& window, const Fill* fills, std::size_t count) {
    // A large frame reaches nearly every row anyway: then the whole frame counts as drawn on.
    if (count > 65536) {
        window.markDrawn(0, window.height);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        markTriangle(window, fills[i].corners);
    }
}
}  // namespace

void invalidate(Window& window) {
    window.invalidated = true;
}

DrawContext& beginPaint(Window& window) {
    if (window.invalidated) {
        if (window.dirtyTop < window.dirtyBottom) {
            const auto rowLength = static_cast<std::ptrdiff_t>(window.width);
            std::fill(window.pixels.begin() + window.dirtyTop * rowLength,
                      window.pixels.begin() + window.dirtyBottom * rowLength, Window::background);
        }
        window.dirtyTop = 0;
        window.dirtyBottom = 0;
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
    if (window.holds == Window::Holds::Pixels) {
        rasterizeTriangle(window.pixels, window.width, window.height, corners, colour);
        markTriangle(window, corners);
    }
    if (window.holds == Window::Holds::FillsOnly || window.keepFills) {
        window.fills.push_back(Fill{{corners[0], corners[1], corners[2]}, colour});
    }
    ++window.drawings;
}

Fill* reserveFills(DrawContext& context, std::size_t count) {
    Window& window = *context.window;
    if (window.holds == Window::Holds::FillsOnly || window.keepFills) {
        context.pendingBegin = window.fills.size();
        window.fills.resize(context.pendingBegin + count);
        return window.fills.data() + context.pendingBegin;
    }
    context.pending.resize(count);
    return context.pending.data();
}

void drawFills(DrawContext& context) {
    Window& window = *context.window;
    const PixelFrame frame{window.pixels.data(), window.width, window.height};
    // One change to the pixels for each fill, as if each had come through fillTriangle.
    if (window.holds == Window::Holds::FillsOnly) {
        window.drawings += window.fills.size() - context.pendingBegin;
        context.pendingBegin = window.fills.size();
    } else if (window.keepFills) {
        const std::size_t count = window.fills.size() - context.pendingBegin;
        rasterizeFills(frame, window.fills.data() + context.pendingBegin, count, Workers::shared());
        markFills(window, window.fills.data() + context.pendingBegin, count);
        window.drawings += count;
        context.pendingBegin = window.fills.size();
    } else {
        rasterizeFills(frame, context.pending.data(), context.pending.size(), Workers::shared());
        markFills(window, context.pending.data(), context.pending.size());
        window.drawings += context.pending.size();
        context.pending.clear();
    }
}

// Captions are drawn into the frame and recorded, for vector output.
void drawText(DrawContext& context, std::int32_t x, std::int32_t y, std::string_view text, Colour colour) {
    Window& window = *context.window;
    window.texts.push_back(TextRecord{x, y, std::string(text), colour});
    std::string problem;
    window.markDrawn(0, window.height);  // a caption's cell may reach anywhere as the frame scales
    if (window.holds == Window::Holds::Pixels && !drawCaption(window, x, y, text, colour, problem)) {
        window.captionProblem = problem;
    }
    ++window.drawings;
}

}  // namespace morvane::platform
