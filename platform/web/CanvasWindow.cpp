/*
 * Puts a window's frame on the page's canvas and yields to the browser during pauses. drawCaption
 * only blanks a caption's cells in the frame's pixels. The glyphs come later, when showFrame
 * copies the pixels to the canvas and writes the window's text records over them. pause ties this
 * together: callback, trace line, showFrame, then the sleep. The trace target and the skip switch
 * are shared by all windows.
 */
#include "platform/web/CanvasWindow.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "geometry/Conversion.h"
#include "platform/raster/Caption.h"

namespace morvane::platform {

namespace {

// The frame as the canvas takes it: the same bytes red, green, blue, then an opaque alpha where the
// frame's pixels (0x00BBGGRR, little-endian) have 0.
std::vector<std::uint32_t>& shownPixels() {
    // Kept between frames, so a frame of unchanged size needs no new allocation.
    static std::vector<std::uint32_t> pixels;
    return pixels;
}

bool& skipping() {
    static bool skip = false;
    return skip;
}

// Null while tracing is off. The string stays the caller's and must outlive its use here.
std::string*& traceLines() {
    static std::string* lines = nullptr;
    return lines;
}

// A caption's cells in frame pixels: the view's cells scaled as the Scene scales window positions.
struct CaptionBox {
    std::int64_t left;
    std::int64_t top;
    std::int64_t right;
    std::int64_t bottom;
    double scale;
};

CaptionBox captionBox(const Window& window, std::int32_t x, std::int32_t y, std::size_t length) {
    // Taken from the width alone and applied to both axes, so cells keep their proportions.
    const double scale = static_cast<double>(window.width) / static_cast<double>(Window::defaultSize);
    const auto count = static_cast<double>(length);
    // The far edges are converted from the scaled sum, not added up from converted cell widths, so
    // rounding does not grow with the caption's length.
    return {toInt(x * scale), toInt(y * scale), toInt((x + count * captionCellWidth) * scale),
            toInt((y + static_cast<double>(captionCellHeight)) * scale), scale};
}

}  // namespace

// clang-format off
EM_JS(void, morvane_put_frame, (const void* pixels, int width, int height), {
    const canvas = Module["canvas"];
    if (!canvas) {
        return;
    }
    if (canvas.width !== width || canvas.height !== height) {
        // Assigning a canvas's size clears it even when the value is unchanged, hence the test
        // above.
        canvas.width = width;
        canvas.height = height;
    }
    const view = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    canvas.getContext("2d").putImageData(new ImageData(view, width, height), 0, 0);
});

EM_JS(void, morvane_put_caption, (int left, int top, double cellWidth, double cellHeight, const char* text,
                                  int length, int colour), {
    const canvas = Module["canvas"];
    if (!canvas) {
        return;
    }
    const context = canvas.getContext("2d");
    context.save();
    context.beginPath();
    context.rect(left, top, cellWidth * length, cellHeight);
    context.clip();
    context.font = Math.max(1, Math.round(cellHeight)) + "px monospace";
    context.textBaseline = "top";
    context.fillStyle = "rgb(" + (colour & 255) + "," + ((colour >> 8) & 255) + "," + ((colour >> 16) & 255) + ")";
    for (let i = 0; i < length; ++i) {
        // Each character is placed from its own index, so the browser font's advance cannot shift
        // later ones; the last argument squeezes a glyph wider than its cell.
        context.fillText(String.fromCharCode(HEAPU8[text + i]), left + i * cellWidth, top, cellWidth);
    }
    context.restore();
});
// clang-format on

void showFrame(Window& window) {
    std::vector<std::uint32_t>& shown = shownPixels();
    shown.resize(window.pixels.size());
    // Pure red 0x000000FF becomes 0xFF0000FF, in memory the bytes FF 00 00 FF.
    std::transform(window.pixels.begin(), window.pixels.end(), shown.begin(),
                   [](Colour pixel) { return pixel | 0xFF000000u; });
    // Must come before the captions, since putImageData replaces the pixels beneath it.
    morvane_put_frame(shown.data(), window.width, window.height);
    for (const TextRecord& text : window.texts) {
        const CaptionBox box = captionBox(window, text.x, text.y, text.text.size());
        morvane_put_caption(static_cast<int>(box.left), static_cast<int>(box.top),
                            captionCellWidth * box.scale, captionCellHeight * box.scale, text.text.data(),
                            static_cast<int>(text.text.size()), static_cast<int>(text.colour));
    }
}

void traceTo(std::string* lines) {
    traceLines() = lines;
}

// The cells are cleared in the frame; the glyphs are the canvas's, written by showFrame.
bool drawCaption(Window& window, std::int32_t x, std::int32_t y, std::string_view text, Colour,
                 std::string&) {
    // The same box as in showFrame, so the cleared cells lie where the glyphs will go.
    const CaptionBox box = captionBox(window, x, y, text.size());
    const std::int64_t left = std::max<std::int64_t>(box.left, 0);
    const std::int64_t right = std::min<std::int64_t>(box.right, window.width);
    // A caption wholly outside the frame leaves an empty range and clears nothing.
    for (std::int64_t row = std::max<std::int64_t>(box.top, 0);
         row < std::min<std::int64_t>(box.bottom, window.height); ++row) {
        for (std::int64_t column = left; column < right; ++column) {
            window.pixels[static_cast<std::size_t>(row * window.width + column)] = Window::background;
        }
    }
    if (std::string* lines = traceLines()) {
        *lines += "caption " + std::to_string(x) + " " + std::to_string(y) + " " + std::string(text) + "\n";
    }
    return true;
}

// Shows the frame, then waits with the page free: the browser paints the canvas meanwhile.
void pause(Window& window, std::uint32_t milliseconds) {
    // Runs before showFrame, so whatever it changes in the window is already in the frame shown.
    if (window.onPause) {
        window.onPause(window, milliseconds);
    }
    if (std::string* lines = traceLines()) {
        *lines += "pause " + std::to_string(milliseconds) + "\n";
    }
    showFrame(window);
    // Even a zero sleep returns control to the browser. The trace above keeps the requested time,
    // skipped or not.
    emscripten_sleep(skipping() ? 0 : milliseconds);
}

void skipPauses(bool on) {
    skipping() = on;
}

}  // namespace morvane::platform
