#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/raster/RasterWindow.h"
#include "scene/Commands.h"
#include "scene/Scene.h"
#include "tests/cli/PngPixels.h"
#include "tests/cli/ToolProcess.h"
#include "tests/support/AnimationDecoding.h"

// morvane-render's larger frames and animations, run as a user runs it; the frames it writes are
// checked against the raster back end driven here the way the viewer drives its window.
namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t blue = 0x00FF0000;

// An 8 x 9 surface with distinct heights, lit from the side: small enough to draw in no time,
// large enough for every frame of the demonstration to differ from the one before.
std::string smallSurface() {
    std::ostringstream text;
    text << "0.4 1 0.3\n8 9\n";
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 9; ++j) {
            text << (i * i + 3 * j + (i * j) % 5) * 7 << (j < 8 ? " " : "\n");
        }
    }
    return text.str();
}

struct Demonstrated {
    std::string caption;   // the caption the frame shows, empty for none
    bool surface = false;  // the frame shows the surface
    std::uint32_t milliseconds;
};

// The frames a user sees: each caption for 10 ms and then 1.5 s, the five steps forward and
// the five backward for 100 ms each, and "Demo Finished!" for 10 + 200 ms. The first step is
// drawn over the caption; each later frame follows an erase.
std::vector<Demonstrated> demonstration() {
    std::vector<Demonstrated> frames;
    for (const OperationName& operation : operations) {
        const std::string caption = std::string("Demo ") + operation.menuText;
        frames.push_back({caption, false, 1510});
        frames.push_back({caption, true, 100});
        for (int i = 1; i < 10; ++i) {
            frames.push_back({"", true, 100});
        }
    }
    frames.push_back({"Demo Finished!", false, 210});
    return frames;
}

// A caption alone on the white window, as the demonstration shows it.
Pixels captionFrame(int size, const char* caption) {
    Scene scene;
    platform::Window window(size, size);
    platform::invalidate(window);
    scene.showMessage(window, caption);
    return {window.pixels.begin(), window.pixels.end()};
}

// The demonstration's first frame of an operation, drawn here as the demonstration draws it:
// over its caption, without an erase, so the caption shows wherever the surface does not cover it.
Pixels firstStepFrame(int size, const std::string& surface, const OperationName& operation) {
    Scene scene;
    scene.frameScale = size / 750.0;
    platform::Window window(size, size);
    scene.openSurface(surface.c_str());
    platform::invalidate(window);
    scene.showMessage(window, (std::string("Demo ") + operation.menuText).c_str());
    scene.operation = operation.command;
    scene.reset();
    scene.step(DemoStepUp);
    scene.paint(window);
    return {window.pixels.begin(), window.pixels.end()};
}

// The blue pixels of a frame, which must all lie in the cells of the caption (of that length),
// scaled to the frame; false, with where, for one outside.
bool blueOnlyInCaptionCells(const Pixels& pixels, int size, std::size_t length, std::size_t& count,
                            std::string& where) {
    const double scale = size / 750.0;
    const double left = 250 * scale;
    const double top = 200 * scale;
    const double right = (250 + 8.0 * static_cast<double>(length)) * scale;
    const double bottom = 216 * scale;
    count = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (pixels[static_cast<std::size_t>(y) * size + x] != blue) {
                continue;
            }
            ++count;
            if (x < left - 1 || x > right || y < top - 1 || y > bottom) {
                where = "a blue pixel at " + std::to_string(x) + "," + std::to_string(y);
                return false;
            }
        }
    }
    return true;
}

class RenderAnimation : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        folder = makeTemporaryFolder("morvane-render-animation");
        ASSERT_FALSE(folder.empty());
        writeFile(folder / "small.dat", smallSurface());
    }
    void TearDown() override { fs::remove_all(folder); }

    Outcome render(const std::vector<std::string>& arguments) { return runIn(folder, tool, arguments); }

    testing::Decoded decode(const std::string& name) {
        const std::string bytes = readFile(folder / name);
        return name.ends_with(".gif") ? testing::decodeGif(bytes) : testing::decodeWebp(bytes);
    }

    fs::path folder;
};

TEST_P(RenderAnimation, DemoHasEveryFrameWithItsCaptionAndItsPauseAsTheDelay) {
    constexpr int size = 150;
    const std::string output = std::string("demo.") + GetParam();
    const Outcome outcome = render({"small.dat", "-o", output, "--demo", "--size", std::to_string(size)});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const testing::Decoded d = decode(output);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.width, size);
    EXPECT_EQ(d.height, size);
    EXPECT_TRUE(d.loopsForEver);

    const std::vector<Demonstrated> expected = demonstration();
    ASSERT_EQ(d.frames.size(), expected.size());  // 89: nine captions and 80 steps
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const testing::DecodedFrame& frame = d.frames[i];
        EXPECT_EQ(frame.milliseconds, expected[i].milliseconds) << "frame " << i;
        total += frame.milliseconds;
        // A caption alone shows; under the first step it shows where the surface leaves it.
        std::string where;
        std::size_t bluePixels = 0;
        EXPECT_TRUE(blueOnlyInCaptionCells(frame.pixels, size, expected[i].caption.size(), bluePixels, where))
            << "frame " << i << ": " << where;
        if (!expected[i].surface) {
            EXPECT_GT(bluePixels, 0u) << "frame " << i << " should show '" << expected[i].caption << "'";
        }
        const auto greenOrBlack = std::count_if(frame.pixels.begin(), frame.pixels.end(),
                                                [](std::uint32_t c) { return (c & 0x00FF00FFu) == 0; });
        EXPECT_EQ(greenOrBlack > 0, expected[i].surface) << "frame " << i;
    }
    EXPECT_EQ(total, 20290u);  // the demonstration's pauses, all of them

    // The first and the last frames, and the first step, exactly as the raster back end draws them.
    EXPECT_TRUE(d.frames.front().pixels == captionFrame(size, "Demo TranslationX"));
    EXPECT_TRUE(d.frames.back().pixels == captionFrame(size, "Demo Finished!"));
    const std::string surface = (folder / "small.dat").string();
    EXPECT_TRUE(d.frames[1].pixels == firstStepFrame(size, surface, operations[0]));
    EXPECT_TRUE(d.frames[1 + 3 * 11].pixels == firstStepFrame(size, surface, operations[3]));
}

TEST_P(RenderAnimation, AnimateShowsTheStartAndEveryClickAsThePngsOfTheSameSteps) {
    constexpr int size = 200;
    const std::string output = std::string("clicks.") + GetParam();
    const std::string sizeText = std::to_string(size);
    const std::vector<std::string> steps{"--step", "Zoom=2", "--reset", "--step", "RotateLightAzimuth=-1"};
    std::vector<std::string> arguments{"small.dat", "-o",  output,   "--animate",
                                       "--delay",   "250", "--size", sizeText};
    arguments.insert(arguments.end(), steps.begin(), steps.end());
    const Outcome outcome = render(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const testing::Decoded d = decode(output);
    ASSERT_TRUE(d.ok) << d.error;

    // The PNGs of the start, of Zoom=2 and of all the steps.
    ASSERT_EQ(render({"small.dat", "-o", "start.png", "--size", sizeText}).status, 0);
    ASSERT_EQ(render({"small.dat", "-o", "zoom2.png", "--size", sizeText, "--step", "Zoom=2"}).status, 0);
    std::vector<std::string> all{"small.dat", "-o", "all.png", "--size", sizeText};
    all.insert(all.end(), steps.begin(), steps.end());
    ASSERT_EQ(render(all).status, 0);
    const Pixels start = readPng(folder / "start.png", size);
    const Pixels zoom2 = readPng(folder / "zoom2.png", size);
    const Pixels last = readPng(folder / "all.png", size);
    ASSERT_FALSE(start.empty() || zoom2.empty() || last.empty());

    // The start, two zoom clicks, the Reset, one light click.
    ASSERT_EQ(d.frames.size(), 5u);
    for (const testing::DecodedFrame& frame : d.frames) {
        EXPECT_EQ(frame.milliseconds, 250u);
    }
    EXPECT_TRUE(d.frames[0].pixels == start);
    EXPECT_TRUE(d.frames[2].pixels == zoom2);
    EXPECT_TRUE(d.frames[3].pixels == start) << "Reset shows the starting view again";
    EXPECT_TRUE(d.frames[4].pixels == last);
    EXPECT_FALSE(d.frames[1].pixels == start || d.frames[1].pixels == zoom2);
}

// An observer turn stops at 45 degrees, 9 clicks of 5 from the default view: the clicks past it
// draw no frame and take no time, so the animation is the one of the clicks that turned, byte for
// byte, and standard error says how many drew nothing.
TEST_P(RenderAnimation, ClicksPastTheObserversStopDrawNoFrame) {
    struct Case {
        std::vector<std::string> steps;
        std::vector<std::string> turning;  // the same clicks without those past the stop
        std::string note;
        std::size_t frames;  // the start, and one for each click that turned or zoomed
    };
    const Case cases[] = {
        {{"--step", "RotateObserverAzimuth=12", "--step", "Zoom=1"},
         {"--step", "RotateObserverAzimuth=9", "--step", "Zoom=1"},
         "morvane-render: note: 3 clicks past the observer's stop drew nothing\n",
         11},
        {{"--step", "RotateObserverElevation=-10", "--step", "RotateObserverElevation=1"},
         {"--step", "RotateObserverElevation=-9", "--step", "RotateObserverElevation=1"},
         "morvane-render: note: 1 click past the observer's stop drew nothing\n",
         11},
        {{"--step", "RotateObserverAzimuth=9"}, {"--step", "RotateObserverAzimuth=9"}, "", 10},
    };
    for (const Case& c : cases) {
        const std::string output = std::string("past.") + GetParam();
        const std::string reference = std::string("turning.") + GetParam();
        std::vector<std::string> arguments{"small.dat", "-o", output, "--animate", "--size", "120"};
        arguments.insert(arguments.end(), c.steps.begin(), c.steps.end());
        const Outcome outcome = render(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, c.note);
        std::vector<std::string> turning{"small.dat", "-o", reference, "--animate", "--size", "120"};
        turning.insert(turning.end(), c.turning.begin(), c.turning.end());
        ASSERT_EQ(render(turning).status, 0);
        EXPECT_EQ(readFile(folder / output), readFile(folder / reference)) << c.steps[1];
        const testing::Decoded d = decode(output);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.frames.size(), c.frames) << c.steps[1];
        // --quiet keeps the note to itself.
        arguments.push_back("--quiet");
        EXPECT_EQ(render(arguments).err, "");
    }
}

TEST_P(RenderAnimation, AFailedOutputLeavesNoFile) {
    const Outcome outcome = render({"small.dat", "-o", std::string("missing/demo.") + GetParam(), "--demo"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("cannot write 'missing/demo."), std::string::npos) << outcome.err;
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"small.dat"});
}

INSTANTIATE_TEST_SUITE_P(Formats, RenderAnimation, ::testing::Values("gif", "webp"),
                         [](const auto& info) { return std::string(info.param); });

// The same frame at N x N pixels: the tool's PNG equals the raster back end's frame with window
// positions scaled by N / 750, and the default size is the viewer's frame byte for byte.
TEST(RenderSize, TheFrameAtAnySizeIsTheViewersFrameScaled) {
    const fs::path folder = makeTemporaryFolder("morvane-render-size");
    ASSERT_FALSE(folder.empty());
    writeFile(folder / "small.dat", smallSurface());
    for (const int size : {1, 2, 375, 751, 1000, 1500}) {
        const std::string name = "frame" + std::to_string(size) + ".png";
        const Outcome outcome = runIn(
            folder, tool, {"small.dat", "-o", name, "--size", std::to_string(size), "--step", "Zoom=3"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        Scene scene;
        scene.frameScale = size / 750.0;
        platform::Window window(size, size);
        scene.openSurface((folder / "small.dat").string().c_str());
        scene.command(cmd::Zoom, window);
        for (int i = 0; i < 3; ++i) {
            scene.step(StepUp);
        }
        platform::invalidate(window);
        scene.paint(window);
        EXPECT_TRUE(readPng(folder / name, size) == Pixels(window.pixels.begin(), window.pixels.end()))
            << size << " x " << size;
    }
    ASSERT_EQ(runIn(folder, tool, {"small.dat", "-o", "default.png"}).status, 0);
    ASSERT_EQ(runIn(folder, tool, {"small.dat", "-o", "750.png", "--size", "0750"}).status, 0);
    EXPECT_EQ(readFile(folder / "default.png"), readFile(folder / "750.png"));
    ASSERT_EQ(runIn(folder, tool, {"small.dat", "-o", "1000.svg", "--size", "1000"}).status, 0);
    EXPECT_NE(readFile(folder / "1000.svg").find("width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\""),
              std::string::npos);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace morvane
