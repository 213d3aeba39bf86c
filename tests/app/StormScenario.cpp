// The storm scenario: clicks by the thousand, resizes and repeated openings of a large file.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/Driver.h"

namespace morvane::e2e {
namespace {

// GDI objects the process holds, or 0 where the system does not say (Wine 8 does not).
DWORD gdiObjects(const Viewer& viewer) {
    return GetGuiResources(viewer.process.hProcess, GR_GDIOBJECTS);
}

// The process's private memory in megabytes. A GDI bitmap is memory of the process too, so this
// also shows what the GDI count would where it is not reported.
double privateMegabytes(const Viewer& viewer) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(viewer.process.hProcess, &counters, sizeof counters)) {
        return 0;
    }
    return static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
}

bool alive(const Viewer& viewer) {
    DWORD code = 0;
    return GetExitCodeProcess(viewer.process.hProcess, &code) && code == STILL_ACTIVE;
}

// A square surface far larger than the sample, written into the working folder.
void writeLargeSurface(const std::string& path, int n) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        fatal("cannot write " + path);
    }
    std::fprintf(file, "0.3 1 0.6\n%d %d\n", n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            std::fprintf(file, "%d%c", (i * 7 + j * 13) % 97 - 20, j + 1 < n ? ' ' : '\n');
        }
    }
    std::fclose(file);
}

// The viewer's GDI objects and memory as they stood after the first opening, against which each
// storm checks that the viewer is alive and steady.
class Steadiness {
public:
    explicit Steadiness(const Viewer& viewer)
        : viewer_(viewer), gdiStart_(gdiObjects(viewer)), memoryStart_(privateMegabytes(viewer)) {
        // Where the GDI count is not reported, the memory check stands in: a bitmap kept per paint
        // cycle grows the process by the frame's size each time.
        std::printf("after opening: %lu GDI objects%s, %.1f MB private memory\n",
                    static_cast<unsigned long>(gdiStart_), gdiStart_ == 0 ? " (not reported here)" : "",
                    memoryStart_);
    }

    void check(const std::string& when, double allowedMegabytes) const {
        e2e::check(alive(viewer_), "the viewer is alive " + when);
        const DWORD now = gdiObjects(viewer_);
        if (gdiStart_ != 0) {
            e2e::check(now <= gdiStart_ + 4, "GDI objects stay steady " + when + " (" +
                                                 std::to_string(gdiStart_) + " then " + std::to_string(now) +
                                                 ")");
        }
        const double memory = privateMegabytes(viewer_);
        e2e::check(memory <= memoryStart_ + allowedMegabytes, "memory stays steady " + when + " (" +
                                                                  std::to_string(memoryStart_) + " MB then " +
                                                                  std::to_string(memory) + " MB)");
    }

private:
    const Viewer& viewer_;
    DWORD gdiStart_;
    double memoryStart_;
};

// A thousand clicks of every operation, of Reset and of a command that is none, in batches between
// which the viewer must answer; then Reset draws the surface as opened.
void clickStorm(HWND main, const Image& opened, const Steadiness& steadiness) {
    constexpr int clicksPerOperation = 1000;
    constexpr int batch = 100;  // clicks posted between two checks that the viewer answers
    std::vector<std::int32_t> numbers;
    for (const OperationName& op : operations) {
        numbers.push_back(op.command);
    }
    numbers.push_back(cmd::Reset);
    numbers.push_back(12345);  // no operation
    const double start = nowSeconds();
    int clicks = 0;
    for (std::int32_t number : numbers) {
        command(main, number);
        for (int i = 0; i < clicksPerOperation; i += batch) {
            for (int k = 0; k < batch; ++k) {
                (k % 3 == 0) ? leftClick(main) : rightClick(main);
                ++clicks;
            }
            sync(main);  // fatal if the viewer stops answering
        }
    }
    settle(main);
    std::printf("%d clicks of %zu commands in %.1f s\n", clicks, numbers.size(), nowSeconds() - start);
    steadiness.check("after " + std::to_string(clicks) + " clicks", 16);
    command(main, cmd::Reset);
    settle(main);
    check(captureClient(main) == opened, "after the click storm Reset draws the surface as opened");
}

// Clicks made during the demonstration wait, and zoom (its last operation) once it has ended:
// a left and a right click together make the surface smaller.
void clicksDuringDemo(HWND main, const Image& opened, const Steadiness& steadiness) {
    command(main, cmd::Demo);
    for (int k = 0; k < 200; ++k) {
        (k % 2 == 0) ? leftClick(main) : rightClick(main);
    }
    sync(main);
    settle(main);
    steadiness.check("after the demonstration with 200 clicks", 16);
    const Extent shrunk = extentOf(captureClient(main));
    const Extent full = extentOf(opened);
    check(shrunk.right - shrunk.left < full.right - full.left,
          "the clicks made during the demonstration zoom out once it has ended");
}

// Each new client size makes the drawing's bitmap again: one kept per size would show here.
void resizeStorm(HWND main, const Steadiness& steadiness) {
    for (int i = 0; i < 40; ++i) {
        MoveWindow(main, 0, 0, i % 2 == 0 ? 900 : 750, i % 2 == 0 ? 760 : 750, TRUE);
        settle(main);
    }
    steadiness.check("after 40 resizes", 16);
    check(extentOf(captureClient(main)).nonWhite > 1000, "the picture is drawn after the resizes");
}

// The large surface opened four times, then the sample again, which draws as at first.
void repeatedOpenings(HWND main, const Image& opened, const Steadiness& steadiness) {
    const double openStart = nowSeconds();
    for (int i = 0; i < 4; ++i) {
        const Image large = openFile(main, "large.dat");
        check(extentOf(large).nonWhite > 10000,
              "the large surface is drawn, opening " + std::to_string(i + 1));
        // The 200 x 200 surface itself takes about 10 MB.
        steadiness.check("after opening the large file " + std::to_string(i + 1) + " times", 48);
    }
    std::printf("four openings of a 200 x 200 surface in %.1f s\n", nowSeconds() - openStart);
    check(openFile(main, "surf40.dat") == opened, "the sample opened again draws as at first");
    steadiness.check("after opening the sample again", 32);
}

}  // namespace

// Thousands of clicks of every operation, clicks during the demonstration, and repeated opening of
// a large file: the viewer must keep answering, keep its GDI objects and its memory steady, draw
// what the same steps draw after a Reset, and end with exit code 0.
int storm(const std::string& exe, const std::string& workDir) {
    writeLargeSurface(workDir + "\\large.dat", 200);
    Viewer viewer = startViewer(exe, workDir);
    HWND main = viewer.hwnd;
    const Image opened = openFile(main, "surf40.dat");
    const Steadiness steadiness(viewer);
    clickStorm(main, opened, steadiness);
    clicksDuringDemo(main, opened, steadiness);
    resizeStorm(main, steadiness);
    repeatedOpenings(main, opened, steadiness);

    post(main, WM_CLOSE);
    check(waitForExit(viewer, 20) == 0, "after the storms the viewer ends with exit code 0");
    return failures() == 0 ? 0 : 1;
}

}  // namespace morvane::e2e
