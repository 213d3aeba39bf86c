#include "app/Failure.h"
#include "app/Shell.h"
#include "app/resource.h"

namespace {
constexpr char className[] = "Morvane by Torlan";
// The window's outer size (frame, caption and menu bar included) is the view's size. The two are
// only set alike: resizing the window changes neither the view nor the picture.
constexpr int windowSize = morvane::Scene::viewSize;

int run(HINSTANCE instance, int showState) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = morvane::mainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    windowClass.lpszClassName = className;
    if (RegisterClassExA(&windowClass) == 0) {
        return 1;
    }

    HWND hwnd = CreateWindowExA(0, className, className, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                windowSize, windowSize, nullptr, nullptr, instance, nullptr);
    if (hwnd == nullptr) {
        return 1;
    }
    ShowWindow(hwnd, showState);
    UpdateWindow(hwnd);

    MSG message{};
    BOOL got = 0;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // GetMessageA gives -1 on error: stop then too rather than spin, and say it did not go well.
    if (got < 0) {
        return 1;
    }
    return static_cast<int>(message.wParam);
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int showState) {
    // The demonstration holds up the message loop for about 22 s; the system would otherwise put a
    // frozen ghost in place of a window that has not answered for 5 s, and its frames would not be seen.
    DisableProcessWindowsGhosting();
    const int code = morvane::guarded(morvane::failureExitCode, [&] { return run(instance, showState); });
    if (morvane::failed()) {
        // The procedures hand every message to the system now, so nothing of ours runs meanwhile.
        if (morvane::mainWindow.hwnd != nullptr && IsWindow(morvane::mainWindow.hwnd)) {
            DestroyWindow(morvane::mainWindow.hwnd);
        }
        MessageBoxA(nullptr, morvane::failureText(), className, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        return morvane::failureExitCode;
    }
    return code;
}
