#include <new>

#include "app/Failure.h"
#include "app/Shell.h"
#include "app/resource.h"

namespace morvane {

std::unique_ptr<Scene> mainScene;
platform::Window mainWindow;

namespace {

void invalidateAll(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
}

void onCommand(HWND hwnd, std::int32_t number) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    switch (number) {
        case cmd::Open:
            // A failure while the dialog was open ends it too; then nothing is opened.
            if (DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_FILEOPEN), hwnd, fileOpenDialogProc, 0) == 0 &&
                !failed()) {
                mainScene->openSurface(fileNameBuffer);
            }
            invalidateAll(hwnd);
            break;
        case cmd::Exit:
            // Quit without destroying the window first; the Scene goes when the program ends.
            PostQuitMessage(0);
            break;
        case cmd::Contents:
            DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_HELP), hwnd, infoDialogProc, 0);
            break;
        case cmd::About:
            DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_ABOUT), hwnd, infoDialogProc, 0);
            break;
        default:
            mainScene->command(number, mainWindow);
            break;
    }
}

LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            mainWindow.hwnd = hwnd;
            try {
                mainScene = std::make_unique<Scene>();
            } catch (const std::bad_alloc&) {
                return -1;  // CreateWindowExA then fails and WinMain ends the program.
            }
            return 0;
        case WM_DESTROY:
            mainScene.reset();
            PostQuitMessage(0);
            return 0;
        case WM_PAINT:
            if (mainScene) {
                mainScene->paint(mainWindow);
            } else {
                // Only reached after WM_DESTROY; complete the request so it is not sent again.
                PAINTSTRUCT record;
                BeginPaint(hwnd, &record);
                EndPaint(hwnd, &record);
            }
            return 0;
        case WM_COMMAND:
            if (mainScene) {
                onCommand(hwnd, LOWORD(wParam));
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            if (mainScene) {
                mainScene->step(message == WM_LBUTTONDOWN ? StepDown : StepUp);
                invalidateAll(hwnd);
            }
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (failed()) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // A failure in WM_CREATE fails the window's creation, as a Scene that cannot be had does.
    const LRESULT onFailure = message == WM_CREATE ? -1 : 0;
    return guarded(onFailure, [&] { return handleMessage(hwnd, message, wParam, lParam); });
}

}  // namespace morvane
