// The GDI drawing path of the Win32 back end (morvane_platform_win32_gdi): every triangle goes
// straight to the window through GDI's Polygon, one after another in paint order.
#include "platform/win32/PaintCycle.h"
#include "platform/win32/Win32Window.h"

namespace morvane::platform {

void endPaint(Window& window, DrawContext& context) {
    closePaint(window, context);
}

void fillTriangle(DrawContext& context, const WindowPoint (&corners)[3], Colour colour) {
    polygon(context, corners, colour);
}

void drawFills(DrawContext& context) {
    for (const Fill& f : context.pending) {
        polygon(context, f.corners, f.colour);
    }
    context.pending.clear();
}

void drawText(DrawContext& context, std::int32_t x, std::int32_t y, std::string_view text, Colour colour) {
    writeText(context, x, y, text, colour);
}

}  // namespace morvane::platform
