#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Colour.h"

// The platform seam: everything the Scene needs of a windowing system, and nothing more.
// Each back end defines Window and DrawContext and implements all of these functions; a program
// links exactly one back end, so there is no dispatch at run time. The back ends:
// - win32/ (Win32Window.h): the viewer's window, morvane.exe; two drawing paths, off screen with the
//   rasterizer (morvane_platform_win32) or GDI's Polygon (morvane_platform_win32_gdi);
// - raster/ (RasterWindow.h): a frame of pixels in memory, morvane-render's, filled with the
//   rasterizer, with the list of its fills and captions for vector output;
// - recording/ (RecordingWindow.h): nothing drawn, every call kept in order, for the tests.
// rasterizer/ is not a back end: it is the triangle fill that raster/ and win32/ share.
//
// A paint cycle is beginPaint, then the drawing calls with its context, then endPaint; drawing
// outside a cycle, or a cycle begun inside another, is a fault of the caller (the recording back
// end, which the tests run on, refuses it with std::logic_error).
namespace morvane::platform {

struct Window;
struct DrawContext;

struct WindowPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// One triangle to fill: its window corners and its colour.
struct Fill {
    WindowPoint corners[3];
    Colour colour = 0;
};

// Marks the whole client area for repaint, with background erase.
void invalidate(Window& window);

// Starts a paint cycle; an area marked for repaint is first cleared to the white background.
// Also a null pen is made current for the cycle, so fills get no outline.
DrawContext& beginPaint(Window& window);
void endPaint(Window& window, DrawContext& context);

// Fills the triangle with a solid brush of the colour, no outline.
void fillTriangle(DrawContext& context, const WindowPoint (&corners)[3], Colour colour);

// A frame's fills in bulk: reserveFills gives room for count fills, which the caller writes in
// paint order; drawFills then fills them in that order, as fillTriangle would one after another.
// The room stays valid until drawFills.
Fill* reserveFills(DrawContext& context, std::size_t count);
void drawFills(DrawContext& context);

// Writes text with its top-left corner at (x, y) in the system's fixed-pitch font.
void drawText(DrawContext& context, std::int32_t x, std::int32_t y, std::string_view text, Colour colour);

// Blocks for the given time.
void pause(Window& window, std::uint32_t milliseconds);

}  // namespace morvane::platform
