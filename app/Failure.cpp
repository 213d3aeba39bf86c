#include "app/Failure.h"

#include <windows.h>

#include <cstdio>

namespace morvane {

namespace {
// Written without allocating: the failure may be exhausted memory.
char text[512];
bool hasFailed = false;
}  // namespace

void recordFailure(const char* reason) noexcept {
    if (hasFailed) {
        return;
    }
    hasFailed = true;
    std::snprintf(text, sizeof text, "Morvane has to end: %s.", reason);
    // Also ends a modal loop (a dialog, the demonstration's caller) that is running at the moment.
    PostQuitMessage(failureExitCode);
}

bool failed() noexcept {
    return hasFailed;
}

const char* failureText() noexcept {
    return text;
}

}  // namespace morvane
