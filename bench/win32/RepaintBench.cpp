// One repaint of morvane.exe's window under Wine (or on Windows), for both drawing paths of the
// Win32 back end: a window of the viewer's size, an n x n surface opened, and the whole client
// area invalidated with erase and painted at once, timed over a few repaints. Built in the 32-bit
// Windows build (there is no Google Benchmark for it), run by hand:
//   wine build/mingw/bench/win32/morvane-repaint-bench.exe [N] [REPEATS]
//   wine build/mingw/bench/win32/morvane-repaint-bench-gdi.exe [N] [REPEATS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/RollingSurface.h"
#include "platform/win32/Win32Window.h"
#include "scene/Scene.h"

namespace {

morvane::Scene* scene = nullptr;
morvane::platform::Window mainWindow;

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT && scene != nullptr) {
        scene->paint(mainWindow);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::string writeGrid(int n) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "morvane-repaint-bench.dat";
    return morvane::bench::writeRollingSurface(path, n, n) ? path : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string path = writeGrid(n);
    if (path.empty()) {
        std::fprintf(stderr, "cannot write the grid file\n");
        return 1;
    }
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "MorvaneRepaintBench";
    RegisterClassExA(&wc);
    mainWindow.hwnd = CreateWindowExA(0, wc.lpszClassName, "Morvane repaint bench", WS_OVERLAPPEDWINDOW, 0, 0,
                                      750, 750, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(mainWindow.hwnd, SW_SHOW);
    UpdateWindow(mainWindow.hwnd);
    morvane::Scene s;
    s.openSurface(path.c_str());
    DeleteFileA(path.c_str());
    scene = &s;
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    double best = 1e300;
    double total = 0;
    for (int k = 0; k < repeats; ++k) {
        LARGE_INTEGER before{};
        LARGE_INTEGER after{};
        QueryPerformanceCounter(&before);
        RedrawWindow(mainWindow.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        GdiFlush();
        QueryPerformanceCounter(&after);
        const double ms = 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
                          static_cast<double>(frequency.QuadPart);
        best = ms < best ? ms : best;
        total += ms;
    }
    std::printf("%d x %d: %lld triangles, repaint best %.1f ms, mean %.1f ms over %d\n", n, n,
                static_cast<long long>(2 * n - 2) * (n - 1), best, total / repeats, repeats);
    scene = nullptr;
    DestroyWindow(mainWindow.hwnd);
    return 0;
}
