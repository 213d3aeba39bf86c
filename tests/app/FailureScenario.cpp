// The failure scenario: the viewer ends on a failed allocation with a message box and exit code 1.
#include <windows.h>

#include <string>

#include "tests/app/Driver.h"

namespace morvane::e2e {
namespace {

struct BoxSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<BoxSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->processId && IsWindowVisible(hwnd) && className(hwnd) == "#32770" &&
        windowText(hwnd) == mainTitle) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A message box (dialog class #32770) under the program's name that the process shows, or null.
HWND findMessageBox(DWORD processId) {
    BoxSearch search{processId, nullptr};
    EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The texts of a message box's static controls, the message among them.
std::string staticTexts(HWND box) {
    std::string texts;
    for (HWND control : children(box)) {
        if (className(control) == "Static" && !windowText(control).empty()) {
            texts += (texts.empty() ? "" : " | ") + windowText(control);
        }
    }
    return texts;
}

// The test build of the viewer fails every allocation once the driver says so; the program must
// then end on its own: a message box with the reason, and exit code 1, not std::terminate.
void failureCase(const std::string& exe, const std::string& workDir, bool insideFileOpen) {
    const std::string what = insideFileOpen ? "painting while File Open is open" : "painting";
    const std::string name = "morvane-fail-new-" + std::to_string(GetCurrentProcessId());
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), name.c_str());
    auto* trigger =
        mapping ? static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LONG)))
                : nullptr;
    if (trigger == nullptr) {
        fatal("cannot make the shared trigger");
    }
    *trigger = 0;
    SetEnvironmentVariableA("MORVANE_FAIL_NEW", name.c_str());
    Viewer viewer = startViewer(exe, workDir);
    SetEnvironmentVariableA("MORVANE_FAIL_NEW", nullptr);
    HWND main = viewer.hwnd;
    HWND dialog = openFileDialog(main);
    clickButton(dialog, IDOK);
    settle(main);
    check(extentOf(captureClient(main)).nonWhite > 10000, what + ": the surface is drawn before the failure");
    if (insideFileOpen) {
        dialog = openFileDialog(main);
    }
    InterlockedExchange(const_cast<LONG*>(trigger), 1);
    InvalidateRect(main, nullptr, TRUE);
    HWND box = nullptr;
    waitUntil([&] { return (box = findMessageBox(viewer.process.dwProcessId)) != nullptr; }, 30);
    check(box != nullptr, what + ": a message box under the program's name appears");
    if (box != nullptr) {
        const std::string text = staticTexts(box);
        // The solver's own message while it allocates its matrix, or the bad_alloc of any other
        // allocation on the way.
        const bool reason =
            text.find("Morvane has to end: memory alloc failure in createMat().") != std::string::npos ||
            text.find("Morvane has to end: out of memory.") != std::string::npos;
        check(reason, what + ": a message box under the program's name gives the reason (\"" + text + "\")");
        check(!IsWindow(main), what + ": the main window is gone");
        check(!insideFileOpen || !IsWindow(dialog), what + ": the dialog is gone");
        post(box, WM_COMMAND, IDOK);
    }
    const long code = waitForExit(viewer, 20);
    check(code == 1, what + ": then the program ends with exit code 1 (got " + std::to_string(code) + ")");
    UnmapViewOfFile(const_cast<LONG*>(trigger));
    CloseHandle(mapping);
}

}  // namespace

int failure(const std::string& exe, const std::string& workDir) {
    failureCase(exe, workDir, false);
    failureCase(exe, workDir, true);
    return failures() == 0 ? 0 : 1;
}

}  // namespace morvane::e2e
