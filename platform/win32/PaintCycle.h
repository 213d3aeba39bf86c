#pragma once

#include <cstdint>
#include <string_view>

#include "platform/win32/Win32Window.h"

// The steps of a paint cycle that both drawing paths of the Win32 back end take (Win32Window.cpp),
// for the parts of the seam each path writes itself (endPaint, fillTriangle, drawFills, drawText).
namespace morvane::platform {

// Fills one triangle on the window through GDI: a solid brush created, selected, filled with
// Polygon under the cycle's null pen, and deleted.
void polygon(DrawContext& context, const WindowPoint (&corners)[3], Colour colour);

// Writes the text on the window in the system's fixed font, and to the trace.
void writeText(DrawContext& context, std::int32_t x, std::int32_t y, std::string_view text, Colour colour);

// Ends the cycle once everything is on the window: the trace's line, the pen put back, EndPaint,
// and the context cleared for the next cycle.
void closePaint(Window& window, DrawContext& context);

// Gives back the off-screen bitmap and its memory context, if any.
void freeOffScreen(OffScreen& o);

}  // namespace morvane::platform
