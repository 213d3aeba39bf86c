#include "platform/win32/Win32Window.h"

namespace morvane::platform {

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
    return context;
}

void endPaint(Window& window, DrawContext& context) {
    // A pen still selected into a context must not be deleted: put the old one back first.
    if (context.previousPen != nullptr) {
        SelectObject(context.hdc, context.previousPen);
    }
    EndPaint(window.hwnd, &context.paintRecord);
    DeleteObject(context.nullPen);
    context = DrawContext{};
}

void fillTriangle(DrawContext& context, const WindowPoint (&corners)[3], Colour colour) {
    const POINT points[3] = {
        {corners[0].x, corners[0].y},
        {corners[1].x, corners[1].y},
        {corners[2].x, corners[2].y},
    };
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ previous = SelectObject(context.hdc, brush);
    Polygon(context.hdc, points, 3);
    if (previous != nullptr) {
        SelectObject(context.hdc, previous);
    }
    DeleteObject(brush);
}

void drawText(DrawContext& context, std::int32_t x, std::int32_t y, std::string_view text, Colour colour) {
    // Stock objects are never deleted, so the font may stay selected.
    SelectObject(context.hdc, GetStockObject(SYSTEM_FIXED_FONT));
    SetTextColor(context.hdc, colour);
    TextOutA(context.hdc, x, y, text.data(), static_cast<int>(text.size()));
}

void pause(Window& /*window*/, std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

}  // namespace morvane::platform
