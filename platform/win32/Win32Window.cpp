// What both drawing paths of the Win32 back end share: see Win32Window.h.
#include "platform/win32/Win32Window.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win32/PaintCycle.h"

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

}  // namespace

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

void writeText(DrawContext& context, std::int32_t x, std::int32_t y, std::string_view text, Colour colour) {
    // Stock objects are never deleted, so the font may stay selected.
    SelectObject(context.hdc, GetStockObject(SYSTEM_FIXED_FONT));
    SetTextColor(context.hdc, colour);
    TextOutA(context.hdc, x, y, text.data(), static_cast<int>(text.size()));
    if (std::FILE* file = trace().file) {
        std::fprintf(file, "text %.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(file);
    }
}

void closePaint(Window& window, DrawContext& context) {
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
    context.window = nullptr;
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
    context.window = &window;
    return context;
}

Fill* reserveFills(DrawContext& context, std::size_t count) {
    context.pending.resize(count);
    return context.pending.data();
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
