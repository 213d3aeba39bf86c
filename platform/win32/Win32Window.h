#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/Platform.h"

namespace morvane::platform {

// One paint cycle of the main window: the device context BeginPaint hands out, its paint record,
// and the null pen made current for the cycle (with the pen it displaced, put back before EndPaint).
struct DrawContext {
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
// size, selected into a memory context. Its pixels are 0x00RRGGBB.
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
