#include "platform/win32/Win32Window.h"

#include <cstdio>
#include <cstdlib>

// Two ways to fill a frame's triangles, chosen when the back end is built:
// - by default each paint cycle draws into an off-screen bitmap with the raster back end's
//   rasterizer, which fills exactly the pixels GDI's Polygon fills, on every core, and puts the
//   result on the window with one BitBlt at the end of the cycle;
// - with MORVANE_GDI_POLYGONS, every triangle goes straight to the window through GDI: a solid
//   brush created, selected, filled with Polygon under the null pen, and deleted.
#ifndef MORVANE_GDI_POLYGONS
#include "parallel/Workers.h"
#include "platform/rasterizer/Rasterizer.h"
#endif

namespace morvane::platform {

namespace {

// When MORVANE_TRACE names a file, each paint cycle, text and pause is written to it as it happens,
// so a test can follow the demonstration by the program's own account and clock instead of racing
// the screen. Unset, nothing is written.
struct Trace {
    std::FILE* file = nullptr;
    LARGE_INTEGER frequency{};
    Trace() {
        const char* path = std::getenv("MORVANE_TRACE");
        if (path != nullptr && *path != '\0') {
            file = std::fopen(path, "w");
        }
        QueryPerformanceFrequency(&frequency);
    }
    ~Trace() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
};

Trace& trace() {
    static Trace instance;
    return instance;
}

void polygon(DrawContext& context, const WindowPoint (&corners)[3], Colour colour) {
    const POINT points[3] = {
        {corners[0].x, corners[0].y},
        {corners[1].x, corners[1].y},
        {corners[2].x, corners[2].y},
    };
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ previous = SelectObject(context.hdc, brush);
    Polygon(context.hdc, points, 3);
    ++context.fills;
    if (previous != nullptr) {
        SelectObject(context.hdc, previous);
    }
    DeleteObject(brush);
}

void freeOffScreen(OffScreen& o) {
    if (o.memoryDc != nullptr) {
        if (o.previousBitmap != nullptr) {
            SelectObject(o.memoryDc, o.previousBitmap);
        }
        DeleteDC(o.memoryDc);
    }
    if (o.bitmap != nullptr) {
        DeleteObject(o.bitmap);
    }
    o = OffScreen{};
}

#ifndef MORVANE_GDI_POLYGONS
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
#endif

// The window whose paint cycle a context belongs to: the back end serves one window.
Window* activeWindow = nullptr;

}  // namespace

Window::~Window() {
    freeOffScreen(offScreen);
}

void invalidate(Window& window) {
    InvalidateRect(window.hwnd, nullptr, TRUE);
}

DrawContext& beginPaint(Window& window) {
    DrawContext& context = window.context;
    // BeginPaint clips to what is marked for repaint; the demonstration also paints when nothing is
    // (its first frame after a caption). Mark the whole client area then, without erase, so the
    // cycle still draws the whole frame.
    if (!GetUpdateRect(window.hwnd, nullptr, FALSE)) {
        InvalidateRect(window.hwnd, nullptr, FALSE);
    }
    context.hdc = BeginPaint(window.hwnd, &context.paintRecord);
    context.nullPen = CreatePen(PS_NULL, 1, 0);
    context.previousPen = SelectObject(context.hdc, context.nullPen);
    context.captured = false;
    context.drawn = false;
    activeWindow = &window;
    return context;
}

void endPaint(Window& window, DrawContext& context) {
#ifndef MORVANE_GDI_POLYGONS
    flush(window);
#endif
    if (std::FILE* file = trace().file) {
        const RECT& area = context.paintRecord.rcPaint;
        std::fprintf(file, "paint %ld %ld %ld %ld fills %lld\n", area.left, area.top, area.right, area.bottom,
                     static_cast<long long>(context.fills));
        std::fflush(file);
    }
    // A pen still selected into a context must not be deleted: put the old one back first.
    if (context.previousPen != nullptr) {
        SelectObject(context.hdc, context.previousPen);
    }
    EndPaint(window.hwnd, &context.paintRecord);
    DeleteObject(context.nullPen);
    context.hdc = nullptr;
    context.paintRecord = PAINTSTRUCT{};
    context.nullPen = nullptr;
    context.previousPen = nullptr;
    context.fills = 0;
    // The room for fills is given back with the cycle: between frames the window holds none.
    context.pending = std::vector<Fill>();
    activeWindow = nullptr;
}

void fillTriangle(DrawContext& context, const WindowPoint (&corners)[3], Colour colour) {
#ifdef MORVANE_GDI_POLYGONS
    polygon(context, corners, colour);
#else
    std::vector<Fill> one{Fill{{corners[0], corners[1], corners[2]}, colour}};
    one.swap(context.pending);
    drawFills(context);
    one.swap(context.pending);
#endif
}

Fill* reserveFills(DrawContext& context, std::size_t count) {
    context.pending.resize(count);
    return context.pending.data();
}

void drawFills(DrawContext& context) {
#ifdef MORVANE_GDI_POLYGONS
    for (const Fill& f : context.pending) {
        polygon(context, f.corners, f.colour);
    }
#else
    Window& window = *activeWindow;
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
        // Start from what the window shows in the area to paint: white where the cycle erased it,
        // the earlier picture or a caption where it did not.
        const RECT r = paintArea(context);
        BitBlt(o.memoryDc, r.left, r.top, r.right - r.left, r.bottom - r.top, context.hdc, r.left, r.top,
               SRCCOPY);
        GdiFlush();
        context.captured = true;
    }
    for (Fill& f : context.pending) {
        f.colour = bitmapColour(f.colour);
    }
    const PixelFrame frame{reinterpret_cast<Colour*>(o.bits), o.width, o.height};
    rasterizeFills(frame, context.pending.data(), context.pending.size(), Workers::shared());
    context.fills += static_cast<std::int64_t>(context.pending.size());
    context.drawn = true;
#endif
    context.pending.clear();
}

void drawText(DrawContext& context, std::int32_t x, std::int32_t y, std::string_view text, Colour colour) {
#ifndef MORVANE_GDI_POLYGONS
    // Text goes straight to the window, over what was drawn off screen so far.
    if (activeWindow != nullptr) {
        flush(*activeWindow);
    }
#endif
    // Stock objects are never deleted, so the font may stay selected.
    SelectObject(context.hdc, GetStockObject(SYSTEM_FIXED_FONT));
    SetTextColor(context.hdc, colour);
    TextOutA(context.hdc, x, y, text.data(), static_cast<int>(text.size()));
    if (std::FILE* file = trace().file) {
        std::fprintf(file, "text %.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(file);
    }
}

void pause(Window& /*window*/, std::uint32_t milliseconds) {
    Trace& t = trace();
    LARGE_INTEGER before{};
    QueryPerformanceCounter(&before);
    Sleep(milliseconds);
    if (t.file != nullptr) {
        LARGE_INTEGER after{};
        QueryPerformanceCounter(&after);
        const double slept = 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
                             static_cast<double>(t.frequency.QuadPart);
        std::fprintf(t.file, "pause %lu slept %.3f\n", static_cast<unsigned long>(milliseconds), slept);
        std::fflush(t.file);
    }
}

}  // namespace morvane::platform
