// The off-screen drawing path of the Win32 back end (morvane_platform_win32): a paint cycle's fills
// are drawn into a bitmap of the client area with the shared rasterizer, on every core, and put on
// the window with one BitBlt before a caption and at the end of the cycle.
#include "parallel/Workers.h"
#include "platform/rasterizer/Rasterizer.h"
#include "platform/win32/PaintCycle.h"
#include "platform/win32/Win32Window.h"

namespace morvane::platform {

namespace {

// A bitmap of the client area's size, made again when the size changed. False when none can be had.
bool prepareOffScreen(Window& window) {
    RECT client{};
    GetClientRect(window.hwnd, &client);
    const std::int32_t width = client.right - client.left;
    const std::int32_t height = client.bottom - client.top;
    OffScreen& o = window.offScreen;
    if (o.bits != nullptr && o.width == width && o.height == height) {
        return true;
    }
    freeOffScreen(o);
    if (width <= 0 || height <= 0) {
        return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row 0 is the top of the client area
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    o.memoryDc = CreateCompatibleDC(window.context.hdc);
    o.bitmap = CreateDIBSection(window.context.hdc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (o.memoryDc == nullptr || o.bitmap == nullptr || bits == nullptr) {
        freeOffScreen(o);
        return false;
    }
    o.previousBitmap = SelectObject(o.memoryDc, o.bitmap);
    o.bits = static_cast<std::uint32_t*>(bits);
    o.width = width;
    o.height = height;
    return true;
}

// The area the cycle may paint: everything else of the window is clipped away anyway.
RECT paintArea(const DrawContext& context) {
    return context.paintRecord.rcPaint;
}

// Starts the bitmap from what the window shows in the area to paint: white where the cycle erased
// it, the earlier picture or a caption where it did not.
void capture(DrawContext& context, OffScreen& o) {
    const RECT r = paintArea(context);
    BitBlt(o.memoryDc, r.left, r.top, r.right - r.left, r.bottom - r.top, context.hdc, r.left, r.top,
           SRCCOPY);
    GdiFlush();
    context.captured = true;
}

// Puts the fills drawn off screen on the window.
void flush(Window& window) {
    DrawContext& context = window.context;
    if (!context.drawn) {
        return;
    }
    const RECT r = paintArea(context);
    GdiFlush();
    BitBlt(context.hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, window.offScreen.memoryDc, r.left,
           r.top, SRCCOPY);
    context.drawn = false;
    context.captured = false;
}

// As the bitmap stores it, 0x00RRGGBB.
Colour bitmapColour(Colour c) {
    return rgbOrderOf(c);
}

}  // namespace

void endPaint(Window& window, DrawContext& context) {
    flush(window);
    closePaint(window, context);
}

void fillTriangle(DrawContext& context, const WindowPoint (&corners)[3], Colour colour) {
    std::vector<Fill> one{Fill{{corners[0], corners[1], corners[2]}, colour}};
    one.swap(context.pending);
    drawFills(context);
    one.swap(context.pending);
}

void drawFills(DrawContext& context) {
    Window& window = *context.window;
    if (!prepareOffScreen(window)) {
        // No bitmap to be had: each triangle straight to the window, as GDI fills it.
        for (const Fill& f : context.pending) {
            polygon(context, f.corners, f.colour);
        }
        context.pending.clear();
        return;
    }
    OffScreen& o = window.offScreen;
    if (!context.captured) {
        capture(context, o);
    }
    for (Fill& f : context.pending) {
        f.colour = bitmapColour(f.colour);
    }
    const PixelFrame frame{reinterpret_cast<Colour*>(o.bits), o.width, o.height};
    rasterizeFills(frame, context.pending.data(), context.pending.size(), Workers::shared());
    context.fills += static_cast<std::int64_t>(context.pending.size());
    context.drawn = true;
    context.pending.clear();
}

void drawText(DrawContext& context, std::int32_t x, std::int32_t y, std::string_view text, Colour colour) {
    // Text goes straight to the window, over what was drawn off screen so far.
    if (context.window != nullptr) {
        flush(*context.window);
    }
    writeText(context, x, y, text, colour);
}

}  // namespace morvane::platform
