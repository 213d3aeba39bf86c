#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/Platform.h"

// The Win32 back end: the whole seam of Platform.h on the viewer's main window, in one of two
// drawing paths, each its own library. Both share this file's types and Win32Window.cpp (repaint,
// paint cycles and their null pen, the room for fills, captions through GDI's system fixed font,
// pauses that sleep, and the MORVANE_TRACE account of them); they differ in how fills reach the
// window:
// - morvane_platform_win32 (OffScreenDrawing.cpp): a paint cycle's fills are drawn into an
//   off-screen bitmap with the shared rasterizer, which fills exactly the pixels GDI's Polygon
//   fills, on every core, and the bitmap is put on the window with one BitBlt;
// - morvane_platform_win32_gdi (GdiPolygons.cpp): every triangle goes straight to the window, a
//   solid brush filled with Polygon under the null pen.
namespace morvane::platform {

// One paint cycle of the main window: the window it paints, the device context BeginPaint hands
// out, its paint record, and the null pen made current for the cycle (with the pen it displaced,
// put back before EndPaint).
struct DrawContext {
    Window* window = nullptr;  // set for the cycle only
    HDC hdc = nullptr;
    PAINTSTRUCT paintRecord{};
    HPEN nullPen = nullptr;
    HGDIOBJ previousPen = nullptr;
    std::int64_t fills = 0;     // triangles filled in this cycle, for the trace
    std::vector<Fill> pending;  // reserved by reserveFills, filled by drawFills
    // Off-screen drawing: the frame holds what the window showed when the cycle's first fill came
    // (captured), and has fills not yet put on the window (drawn).
    bool captured = false;
    bool drawn = false;
};

// The frame drawn off screen: a top-down 32-bit device-independent bitmap of the client area's
// size, selected into a memory context. Its pixels are 0x00RRGGBB. Unused by the GDI path.
struct OffScreen {
    HDC memoryDc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    std::uint32_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The main window as the Scene sees it. A window has at most one paint cycle open at a time, so
// the cycle's context lives here.
struct Window {
    HWND hwnd = nullptr;
    DrawContext context;
    OffScreen offScreen;

    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
};

}  // namespace morvane::platform
