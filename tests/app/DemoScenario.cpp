// The demonstration scenario, checked against the viewer's own trace of captions, pauses and frames.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/Driver.h"

namespace morvane::e2e {
namespace {

// The lines of the viewer's trace (MORVANE_TRACE, written by the Win32 back end) so far.
std::vector<std::string> traceLines(const std::string& path) {
    std::vector<std::string> lines;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        fatal("no trace at " + path);
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        lines.push_back(line);
    }
    std::fclose(file);
    return lines;
}

// What one demonstration did by the program's own account and clock: unlike watching the screen,
// it cannot miss a caption on a busy machine.
struct DemoTrace {
    std::vector<std::string> captions;
    std::uint64_t pausedMs = 0;  // the sum of the pauses asked for
    double sleptMs = 0;          // and how long they took
    int frames = 0;              // paint cycles that filled triangles
    int wholeFrames = 0;         // of them, those that painted the whole client area
    int captionsThenFrame = 0;   // captions whose next paint cycle was a frame of the whole area
};

DemoTrace readDemoTrace(const std::vector<std::string>& lines, std::size_t first, const RECT& client) {
    DemoTrace trace;
    // After a caption's text comes its own paint cycle, and then the cycle that decides.
    enum { None, CaptionCycle, NextCycle } afterCaption = None;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        long left = 0, top = 0, right = 0, bottom = 0;
        long long fills = 0;
        unsigned long ms = 0;
        double slept = 0;
        if (line.rfind("text ", 0) == 0) {
            trace.captions.push_back(line.substr(5));
            afterCaption = CaptionCycle;
        } else if (std::sscanf(line.c_str(), "pause %lu slept %lf", &ms, &slept) == 2) {
            trace.pausedMs += ms;
            trace.sleptMs += slept;
        } else if (std::sscanf(line.c_str(), "paint %ld %ld %ld %ld fills %lld", &left, &top, &right, &bottom,
                               &fills) == 5) {
            const bool whole = left == 0 && top == 0 && right == client.right && bottom == client.bottom;
            if (fills > 0) {
                ++trace.frames;
                trace.wholeFrames += whole ? 1 : 0;
            }
            if (afterCaption == NextCycle && fills > 0 && whole) {
                ++trace.captionsThenFrame;
            }
            afterCaption = afterCaption == CaptionCycle ? NextCycle : None;
        } else {
            fatal("unknown trace line: " + line);
        }
    }
    return trace;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) {
        all.append(all.empty() ? "\"" : ", \"").append(text).append("\"");
    }
    return all;
}

// Sends the command rather than posting it, so this returns once the viewer has handled it: a posted
// command and a later sent message are not handled in a fixed order.
void commandAndWait(HWND hwnd, std::int32_t number) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(hwnd, WM_COMMAND, static_cast<WPARAM>(number), 0, SMTO_NORMAL, 180000,
                             &result)) {
        fatal("the viewer did not handle the command within 3 minutes");
    }
}

}  // namespace

int demo(const std::string& exe, const std::string& workDir, const std::string& outDir) {
    std::vector<std::string> wanted;
    for (const OperationName& op : operations) {
        wanted.push_back(std::string("Demo ") + op.menuText);
    }
    wanted.push_back("Demo Finished!");

    const std::string tracePath = outDir + "\\trace.txt";
    SetEnvironmentVariableA("MORVANE_TRACE", tracePath.c_str());
    Viewer viewer = startViewer(exe, workDir);
    SetEnvironmentVariableA("MORVANE_TRACE", nullptr);
    HWND main = viewer.hwnd;
    RECT client{};
    GetClientRect(main, &client);

    std::size_t first = traceLines(tracePath).size();
    double start = nowSeconds();
    commandAndWait(main, cmd::Demo);
    double seconds = nowSeconds() - start;
    const DemoTrace empty = readDemoTrace(traceLines(tracePath), first, client);
    check(empty.captions == std::vector<std::string>{"Please Open A file first"} && empty.frames == 0,
          "with no file the demonstration says \"Please Open A file first\" and draws nothing (" +
              joined(empty.captions) + ")");
    check(empty.pausedMs == 1010 && seconds >= 1.0, "and pauses 1.01 s (" + std::to_string(empty.pausedMs) +
                                                        " ms asked, " + std::to_string(seconds) +
                                                        " s taken)");

    first = traceLines(tracePath).size();
    HWND dialog = openFileDialog(main);
    clickButton(dialog, IDOK);
    // The surface is open once its first frame is painted.
    if (!waitUntil([&] { return readDemoTrace(traceLines(tracePath), first, client).frames > 0; }, 60)) {
        fatal("no frame after File Open");
    }
    settle(main);
    const Image opened = captureClient(main);

    first = traceLines(tracePath).size();
    start = nowSeconds();
    commandAndWait(main, cmd::Demo);
    seconds = nowSeconds() - start;
    const DemoTrace run = readDemoTrace(traceLines(tracePath), first, client);
    check(run.captions == wanted, "the captions in order, \"Demo TranslationX\" to \"Demo Finished!\" (" +
                                      std::to_string(run.captions.size()) + " seen: " + joined(run.captions) +
                                      ")");
    check(run.frames == 81 && run.wholeFrames == 81, "81 frames, each painting the whole client area (" +
                                                         std::to_string(run.frames) + " frames, " +
                                                         std::to_string(run.wholeFrames) + " whole)");
    // The first frame after a caption is painted outside a paint request; a lost one leaves the
    // caption up for another frame.
    check(run.captionsThenFrame == 8, "each operation's caption is followed by its first frame (" +
                                          std::to_string(run.captionsThenFrame) + " of 8)");
    std::printf("demonstration %.3f s: pauses %.3f s asked, %.3f s slept\n", seconds, run.pausedMs / 1000.0,
                run.sleptMs / 1000.0);
    check(run.pausedMs == 20290, "the pauses add up to 20.29 s (" + std::to_string(run.pausedMs) + " ms)");
    check(run.sleptMs >= 0.99 * 20290 && seconds >= 20.0, "and the program waited them out");
    check(captureClient(main) == captionImage(client.right, client.bottom, "Demo Finished!"),
          "after the demonstration \"Demo Finished!\" stands alone on the window");
    InvalidateRect(main, nullptr, TRUE);
    settle(main);
    check(captureClient(main) == opened, "the next repaint shows the reset view");

    post(main, WM_CLOSE);
    check(waitForExit(viewer, 20) == 0, "the viewer ends with exit code 0");
    return failures() == 0 ? 0 : 1;
}

}  // namespace morvane::e2e
