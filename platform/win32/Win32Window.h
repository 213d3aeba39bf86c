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
    std::int64_t fills = 0;  // triangles filled in this cycle, for the trace
    std::vector<Fill> pending;  // reserved by reserveFills, filled by drawFills
};

// The main window as the Scene sees it. A window has at most one paint cycle open at a time, so
// the cycle's context lives here.
struct Window {
    HWND hwnd = nullptr;
    DrawContext context;
};

}  // namespace morvane::platform
