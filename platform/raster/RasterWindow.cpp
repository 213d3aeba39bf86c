#include "platform/raster/RasterWindow.h"

#include "platform/raster/Caption.h"

#include <algorithm>
#include <utility>

#include "parallel/Workers.h"
#include "platform/raster/Rasterizer.h"

namespace morvane::platform {

void rasterizeTriangle(std::vector<Colour>& pixels, std::int32_t width, std::int32_t height,
                       const WindowPoint (&corners)[3], Colour colour) {
    const PixelFrame frame{pixels.data(), width, height};
    rasterizeTriangle(frame, corners, colour, 0, frame.height);
}

Window::Window(std::int32_t width, std::int32_t height)
    : width(width),
      height(height),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background),
      context{this, 0, {}} {}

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
    if (window.keepFills) {
        window.fills.push_back(Fill{{corners[0], corners[1], corners[2]}, colour});
    }
    ++window.drawings;
}

Fill* reserveFills(DrawContext& context, std::size_t count) {
    Window& window = *context.window;
    if (window.keepFills) {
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
    if (window.keepFills) {
        const std::size_t count = window.fills.size() - context.pendingBegin;
        rasterizeFills(frame, window.fills.data() + context.pendingBegin, count, Workers::shared());
        window.drawings += count;
        context.pendingBegin = window.fills.size();
    } else {
        rasterizeFills(frame, context.pending.data(), context.pending.size(), Workers::shared());
        window.drawings += context.pending.size();
        context.pending.clear();
    }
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
