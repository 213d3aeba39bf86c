#pragma once

// Helpers of the end-to-end driver: starting the viewer, finding its windows, posting to them,
// waiting for it to settle and reading its resources (its pictures are WindowImages.h).
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::e2e {

// Failed checks are counted and reported; the run goes on so one report shows them all.
void check(bool ok, const std::string& what);
int failures();
[[noreturn]] void fatal(const std::string& what);

double nowSeconds();

// Polls the predicate every few milliseconds until it holds or the time runs out.
template <class Predicate>
bool waitUntil(Predicate predicate, double timeoutSeconds) {
    const double end = nowSeconds() + timeoutSeconds;
    while (!predicate()) {
        if (nowSeconds() > end) {
            return false;
        }
        Sleep(10);
    }
    return true;
}

// A running morvane.exe and its main window.
struct Viewer {
    PROCESS_INFORMATION process{};
    HWND hwnd = nullptr;
};

Viewer startViewer(const std::string& exe, const std::string& workingDirectory);
// Waits for the process to end and gives its exit code, or -1 after the timeout (the process is
// then terminated, so nothing is left running).
long waitForExit(Viewer& viewer, double timeoutSeconds);

// Returns once every message posted to the window so far has been handled.
void sync(HWND hwnd);
// sync, then waits until no repaint is pending and the last paint has finished.
void settle(HWND hwnd);
void post(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void command(HWND hwnd, std::int32_t number);
void rightClick(HWND hwnd);
void leftClick(HWND hwnd);

// A top-level dialog with this caption owned by the window, or null.
HWND findDialog(HWND owner, const char* caption);
HWND waitForDialog(HWND owner, const char* caption);
bool waitDialogGone(HWND dialog);
std::string windowText(HWND hwnd);
std::string className(HWND hwnd);
std::vector<HWND> children(HWND parent);
HWND focusOf(HWND hwnd);

// The viewer's resources, read from the .exe as data.
struct DialogItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    WORD id = 0;
    WORD classAtom = 0;
    std::string text;
};
struct DialogTemplate {
    bool found = false;
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    int pointSize = 0;
    std::string font;
    std::vector<DialogItem> items;
};
DialogTemplate loadDialogTemplate(HMODULE module, int id);

}  // namespace morvane::e2e
