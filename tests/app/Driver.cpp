// The end-to-end driver: a second Win32 program that starts morvane.exe and drives it through the
// platform's own messages, as a user's clicks and keys would reach it.
//
//   morvane-driver shell   VIEWER.exe WORKDIR OUTDIR
//   morvane-driver picture VIEWER.exe WORKDIR OUTDIR OPERATION=N...
//   morvane-driver demo    VIEWER.exe WORKDIR OUTDIR
//   morvane-driver failure FAILING-VIEWER.exe WORKDIR OUTDIR
//   morvane-driver storm   VIEWER.exe WORKDIR OUTDIR
//   morvane-driver geometry
//   morvane-driver rasterize FRAME.svg OUT.bmp
//   morvane-driver compare CAPTURE.bmp REFERENCE.bmp MIN-PERCENT any|edges
//   morvane-driver compare-strict CAPTURE.bmp REFERENCE.bmp NEAR-FILLS.txt
//
// WORKDIR holds surf40.dat; OUTDIR receives the captured client areas as BMP files. The exit code
// is 0 when every check passed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/Driver.h"

using namespace morvane;
using namespace morvane::e2e;

namespace {

int picture(const std::string& exe, const std::string& workDir, const std::string& outDir,
            const std::vector<std::string>& steps) {
    Viewer viewer = startViewer(exe, workDir);
    HWND main = viewer.hwnd;
    HWND dialog = openFileDialog(main);
    clickButton(dialog, IDOK);
    settle(main);
    Image frame = captureClient(main);
    saveBmp(frame, outDir + "/frame-0.bmp");
    std::printf("client %d %d\n", frame.width, frame.height);
    int index = 0;
    for (const std::string& step : steps) {
        const std::size_t equals = step.find('=');
        const std::string name = step.substr(0, equals);
        const int count = equals == std::string::npos ? 0 : std::atoi(step.c_str() + equals + 1);
        std::int32_t number = 0;
        for (const OperationName& op : operations) {
            if (name == op.menuText) {
                number = op.command;
            }
        }
        if (number == 0 || count == 0) {
            fatal("bad step " + step);
        }
        command(main, number);
        for (int i = 0; i < std::abs(count); ++i) {
            count > 0 ? rightClick(main) : leftClick(main);
        }
        // A busy viewer may not have taken the first click yet, and settle would find nothing to
        // wait for: an update region of our own is painted only once the posted clicks are handled.
        InvalidateRect(main, nullptr, FALSE);
        settle(main);
        frame = captureClient(main);
        saveBmp(frame, outDir + "/frame-" + std::to_string(++index) + ".bmp");
    }
    post(main, WM_CLOSE);
    check(waitForExit(viewer, 20) == 0, "the viewer ends with exit code 0");
    return failures() == 0 ? 0 : 1;
}

// Prints where the main window's client area stands on the screen, for captures made from X.
int geometry() {
    HWND main = FindWindowA(mainTitle, mainTitle);
    if (main == nullptr) {
        fatal("no main window");
    }
    RECT client{};
    GetClientRect(main, &client);
    const POINT origin = clientOrigin(main);
    std::printf("%ld %ld %ld %ld\n", client.right, client.bottom, origin.x, origin.y);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "geometry") {
        return geometry();
    }
    if (args.size() == 3 && args[0] == "rasterize") {
        saveBmp(rasterizeSvg(args[1]), args[2]);
        return 0;
    }
    if (args.size() == 4 && args[0] == "compare-strict") {
        return compareStrict(args[1], args[2], args[3]);
    }
    if (args.size() == 5 && args[0] == "compare") {
        return compareFrames(args[1], args[2], std::atof(args[3].c_str()), args[4] == "edges");
    }
    if (args.size() < 4) {
        std::fprintf(stderr,
                     "usage: morvane-driver shell|picture|demo VIEWER.exe WORKDIR OUTDIR [OPERATION=N...]\n");
        return 2;
    }
    if (args[0] == "shell") {
        return shell(args[1], args[2], args[3]);
    }
    if (args[0] == "picture") {
        return picture(args[1], args[2], args[3], std::vector<std::string>(args.begin() + 4, args.end()));
    }
    if (args[0] == "demo") {
        return demo(args[1], args[2], args[3]);
    }
    if (args[0] == "failure") {
        return failure(args[1], args[2]);
    }
    if (args[0] == "storm") {
        return storm(args[1], args[2]);
    }
    std::fprintf(stderr, "unknown scenario %s\n", args[0].c_str());
    return 2;
}
