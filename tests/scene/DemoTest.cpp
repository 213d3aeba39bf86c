/*
 * Plays the demonstration command on a recording window, which logs paint events and pauses, and
 * checks that log and the Scene afterwards. With no file open only a prompt is expected. With one,
 * DemoWithAFile records a whole run and takes a snapshot of the Scene at each end of painting, and
 * the tests read the log, the snapshots or the final Scene. DemoOperations compares the ten frames
 * of each operation with the values from steps. The recording is shared, so a test that plays
 * again makes its own Scene and window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/recording/RecordingWindow.h"
#include "scene/Scene.h"
#include "tests/scene/QuarterTurn.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/SurfaceText.h"

// The file's own namespace: its helpers' names stay apart from those of the files it is compiled with.
namespace morvane::demo_test {
namespace {

using platform::Event;
using test::SampleFolder;
using Kind = Event::Kind;

// atan(1) is 45 degrees in radians, so this is one degree; dividing an angle by it gives degrees.
const double degree = std::atan(1.0) / 45;

std::vector<std::string> lines(const std::vector<Event>& events) {
    std::vector<std::string> result;
    for (const Event& e : events) {
        std::ostringstream out;
        out << e;
        result.push_back(out.str());
    }
    return result;
}

TEST(DemoWithoutAFile, AsksForOneInBlueAndChangesNothingElse) {
    Scene scene;
    platform::Window window;
    scene.observer = Point3{1, 2, 3};  // not the default: the demonstration must not reset it
    scene.azimuthTotal = 0.25;

    scene.command(cmd::Demo, window);

    EXPECT_EQ(lines(window.events),
              (std::vector<std::string>{"invalidate", "begin paint, erased",
                                        "text (250,200) 0x00ff0000 system-fixed \"Please Open A file first\"",
                                        "end paint", "pause 10 ms", "pause 1000 ms"}));
    EXPECT_EQ(window.clock, 1010u);
    EXPECT_EQ(scene.operation, cmd::Demo);
    EXPECT_EQ(scene.surface, nullptr);
    EXPECT_TRUE(test::same(scene.observer, Point3{1, 2, 3}));
    EXPECT_EQ(scene.azimuthTotal, 0.25);
}

// What the Scene looked like when a paint cycle ended.
struct Snapshot {
    std::int32_t operation;
    // Whether anything was filled since the paint cycle before, which tells a drawn frame from a
    // caption.
    bool filled;
    double azimuthTotal;
    double elevationTotal;
    Point3 vertex;  // vertex [0][0]
    Point3 light;
};

// One full demonstration on a small grid, recorded once for all the tests below.
class DemoWithAFile : public ::testing::Test {
protected:
    // gtest calls this once for each suite, and DemoOperations, derived from this class, is a
    // suite of its own that shares the same static members. The snapshots are therefore cleared
    // first: left from an earlier recording, they would give framesOf twenty frames instead of
    // ten.
    static void SetUpTestSuite() {
        folder = new SampleFolder;
        file = folder->write("demo.dat", test::bumpyGrid(4, 3));
        snapshots.clear();
        scene = new Scene;
        window = new platform::Window;
        scene->openSurface(file.c_str());
        // Vertex and light are taken before the command runs, because the demonstration moves them
        // and the measures are relative to these values.
        fresh = scene->surface->vertexGrid()[0][0];
        freshLight = scene->surface->light;
        std::size_t fills = 0;
        window->onEvent = [&fills](const Event& e) {
            fills += e.kind == Kind::Fill ? 1 : 0;
            // The Scene is sampled before the next step can change it, and vertex and light are
            // copied, so later steps leave the snapshot as it is.
            if (e.kind == Kind::EndPaint) {
                snapshots.push_back({scene->operation, fills > 0, scene->azimuthTotal, scene->elevationTotal,
                                     scene->surface->vertexGrid()[0][0], scene->surface->light});
                fills = 0;
            }
        };
        scene->command(cmd::Demo, *window);
        // The callback refers to fills, a local of this function, so it must be gone before the
        // function returns.
        window->onEvent = nullptr;
        firstRun = window->events;
    }
    static void TearDownTestSuite() {
        delete window;
        delete scene;
        delete folder;
    }

    // The ten frames of one operation, as snapshots.
    static std::vector<Snapshot> framesOf(std::int32_t operation) {
        // Captions fill nothing and are left out. Of the 81 frames the eight operations take ten
        // each, so the opening frame must belong to none of them, or a case would count eleven.
        std::vector<Snapshot> result;
        for (const Snapshot& s : snapshots) {
            if (s.filled && s.operation == operation) {
                result.push_back(s);
            }
        }
        return result;
    }

    static inline SampleFolder* folder = nullptr;
    static inline std::string file;
    static inline Scene* scene = nullptr;
    static inline platform::Window* window = nullptr;
    static inline std::vector<Snapshot> snapshots;
    static inline std::vector<Event> firstRun;
    static inline Point3 fresh;
    static inline Point3 freshLight;
};

TEST_F(DemoWithAFile, ShowsTheNineCaptionsInOrderEachAloneOnAClearedWindow) {
    EXPECT_EQ(window->captions(),
              (std::vector<std::string>{"Demo TranslationX", "Demo TranslationY", "Demo TranslationZ",
                                        "Demo RotateObserverAzimuth", "Demo RotateObserverElevation",
                                        "Demo RotateLightAzimuth", "Demo RotateLightElevation", "Demo Zoom",
                                        "Demo Finished!"}));
    for (const platform::PaintCycle& cycle : window->paintCycles()) {
        if (!cycle.texts.empty()) {
            EXPECT_TRUE(cycle.erased) << cycle.texts[0].text;
            EXPECT_TRUE(cycle.fills.empty());
            ASSERT_EQ(cycle.texts.size(), 1u);
            EXPECT_EQ(cycle.texts[0].position, (platform::WindowPoint{250, 200}));
            EXPECT_EQ(cycle.texts[0].colour, 0x00FF0000u);
            EXPECT_EQ(cycle.texts[0].font, platform::Font::SystemFixed);
        }
    }
}

TEST_F(DemoWithAFile, Draws81FramesAndPausesForExactly20290Milliseconds) {
    // One frame of the reset view, then 8 operations of 10 frames; the 9 captions bring the paint
    // cycles to 90.
    EXPECT_EQ(window->frames().size(), 81u);
    EXPECT_EQ(window->paintCycles().size(), 90u);
    // Eight captions at 10 + 1500 ms make 12080, eighty frames at 100 ms make 8000, and the last
    // caption adds 10 + 200: 20290 in all.
    EXPECT_EQ(window->pausedMilliseconds(), 20290u);
    EXPECT_EQ(window->clock, 20290u);
    // Each frame is 12 triangles of the 4 x 3 grid.
    for (const platform::PaintCycle& frame : window->frames()) {
        // 4 x 3 points enclose 3 x 2 cells, each of two triangles.
        EXPECT_EQ(frame.fills.size(), 12u);
    }
}

TEST_F(DemoWithAFile, WaitsAfterEachCaptionAndEachFrame) {
    // The pauses between the end of each paint cycle and the start of the next (or the end).
    std::vector<std::string> gaps;
    std::string gap;
    // Set by a text and kept until its cycle ends, so that the gap after that cycle begins with
    // the word caption.
    bool caption = false;
    for (const Event& e : window->events) {
        if (e.kind == Kind::Pause) {
            gap += std::to_string(e.milliseconds) + " ";
        } else if (e.kind == Kind::Text) {
            caption = true;
        } else if (e.kind == Kind::BeginPaint && !gap.empty()) {
            // A gap closes when the next cycle begins. The opening frame has no pause after it, so
            // its empty gap is passed over, and 90 cycles give 89 gaps.
            gaps.push_back(gap);
            gap.clear();
        } else if (e.kind == Kind::EndPaint && caption) {
            gap = "caption ";
            caption = false;
        }
    }
    // No cycle begins after the last caption, so its gap is added here.
    gaps.push_back(gap);
    std::vector<std::string> expected;
    for (int op = 0; op < 8; ++op) {
        expected.push_back("caption 10 1500 ");
        for (int frame = 0; frame < 10; ++frame) {
            expected.push_back("100 ");
        }
    }
    expected.push_back("caption 10 200 ");
    EXPECT_EQ(gaps, expected);
}

TEST_F(DemoWithAFile, ClearsTheWindowBeforeEveryFrameButTheOneRightAfterACaption) {
    const auto cycles = window->paintCycles();
    ASSERT_FALSE(cycles.empty());
    EXPECT_FALSE(cycles[0].erased) << "nothing was invalidated before the first frame";
    // Captions count among the cycles that must start erased. Cycle 1, the first caption, follows
    // a frame and is erased; cycle 2, the first frame after that caption, is not.
    for (std::size_t i = 1; i < cycles.size(); ++i) {
        const bool afterCaption = !cycles[i - 1].texts.empty();
        EXPECT_EQ(cycles[i].erased, !afterCaption) << "cycle " << i;
    }
}

TEST_F(DemoWithAFile, TheFirstFrameShowsTheResetView) {
    Scene plain;
    platform::Window plainWindow;
    plain.openSurface(file.c_str());
    plain.paint(plainWindow);
    // A Scene that has only opened the file gives the frame to expect, and the two must agree in
    // every fill.
    EXPECT_EQ(window->frames().at(0).fills, plainWindow.frames().at(0).fills);
}

struct DemoCase {
    const char* what;
    std::int32_t operation;
    // The quantity the operation moves, from the snapshot and the freshly built vertex and light.
    std::function<double(const Snapshot&, Point3 vertex, Point3 light)> measure;
    std::vector<double> expected;
    double tolerance;
};

// gtest finds this function through the namespace of DemoCase, so it has to stay there; without it
// a failure would show the raw bytes of the case.
void PrintTo(const DemoCase& c, std::ostream* out) {
    *out << c.what;
}

// Gives the ten values a case expects: five steps one way, then five the other way from the start
// again, as after the reset. steps(10, 45, false) gives 10, 20, 30, 40, 45 and then -10 to -45,
// since 50 is cut to the limit. With multiply the start is 1 and the limit is ignored: 1.21,
// 1.4641 and on, then 0.81, 0.6561 and on.
std::vector<double> steps(double forward, double limit, bool multiply) {
    std::vector<double> values;
    for (int direction : {1, -1}) {
        double v = multiply ? 1 : 0;
        for (int i = 0; i < 5; ++i) {
            const double step = direction > 0 ? forward : (multiply ? 0.81 : -forward);
            v = multiply ? v * step : v + step;
            if (!multiply && std::fabs(v) > limit) {
                v = direction * limit;
            }
            values.push_back(v);
        }
    }
    return values;
}

class DemoOperations : public DemoWithAFile, public ::testing::WithParamInterface<DemoCase> {};

TEST_P(DemoOperations, FiveStepsForwardThenAfterAResetFiveBack) {
    const DemoCase& c = GetParam();
    const std::vector<Snapshot> frames = framesOf(c.operation);
    // Ten is also the length of the expected list, so this check keeps the index below in range.
    ASSERT_EQ(frames.size(), 10u) << c.what;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_NEAR(c.measure(frames[i], fresh, freshLight), c.expected[i], c.tolerance)
            << c.what << ", frame " << i;
    }
}

// Far above the 2000 that five steps of 400 reach, so no value is cut.
const double noLimit = 1e9;

INSTANTIATE_TEST_SUITE_P(
    Sequence, DemoOperations,
    ::testing::Values(DemoCase{"x moves 400 a step", cmd::TranslationX,
                               [](const Snapshot& s, Point3 v, Point3) { return s.vertex.x - v.x; },
                               steps(400, noLimit, false), 1e-9},
                      DemoCase{"y moves 400 a step", cmd::TranslationY,
                               [](const Snapshot& s, Point3 v, Point3) { return s.vertex.y - v.y; },
                               steps(400, noLimit, false), 1e-9},
                      DemoCase{"z moves 400 a step", cmd::TranslationZ,
                               [](const Snapshot& s, Point3 v, Point3) { return s.vertex.z - v.z; },
                               steps(400, noLimit, false), 1e-9},
                      DemoCase{"azimuth total 10, 20, 30, 40, 45 degrees, then the same below zero",
                               cmd::RotateObserverAzimuth,
                               [](const Snapshot& s, Point3, Point3) { return s.azimuthTotal / degree; },
                               steps(10, 45, false), 1e-12},
                      DemoCase{"elevation total likewise", cmd::RotateObserverElevation,
                               [](const Snapshot& s, Point3, Point3) { return s.elevationTotal / degree; },
                               steps(10, 45, false), 1e-12},
                      DemoCase{"the light turns 10 degrees a step about y, unlimited",
                               cmd::RotateLightAzimuth,
                               [](const Snapshot& s, Point3, Point3 l) {
                                   // The light's angle about y, less its angle before the run.
                                   // atan2 jumps at half a turn, so the difference holds only
                                   // while 50 degrees either way does not cross that point.
                                   return (std::atan2(s.light.x, s.light.z) - std::atan2(l.x, l.z)) / degree;
                               },
                               steps(10, noLimit, false), 1e-9},
                      DemoCase{"the light turns 10 degrees a step about x, unlimited",
                               cmd::RotateLightElevation,
                               [](const Snapshot& s, Point3, Point3 l) {
                                   return (std::atan2(s.light.y, s.light.z) - std::atan2(l.y, l.z)) / degree;
                               },
                               steps(10, noLimit, false), 1e-9},
                      DemoCase{"zoom by 1.21 a step, then by 0.81", cmd::Zoom,
                               [](const Snapshot& s, Point3 v, Point3) { return s.vertex.x / v.x; },
                               steps(1.1 * 1.1, 0, true), 1e-12}));

TEST_F(DemoWithAFile, TheObserverTotalsStopExactlyAtTheLimit) {
    const auto azimuth = framesOf(cmd::RotateObserverAzimuth);
    ASSERT_EQ(azimuth.size(), 10u);
    // Frames 4 and 9 are the fifth step each way, where 50 degrees is cut to 45. Plain equality
    // asks for the limit itself, where the table above allows a small difference.
    EXPECT_EQ(azimuth[4].azimuthTotal, quarterPi);
    EXPECT_EQ(azimuth[9].azimuthTotal, -quarterPi);
    const auto elevation = framesOf(cmd::RotateObserverElevation);
    ASSERT_EQ(elevation.size(), 10u);
    EXPECT_EQ(elevation[4].elevationTotal, quarterPi);
    EXPECT_EQ(elevation[9].elevationTotal, -quarterPi);
    for (const Snapshot& s : azimuth) {
        EXPECT_EQ(s.elevationTotal, 0.0);
    }
}

TEST_F(DemoWithAFile, EndsOnZoomWithTheDefaultViewAndARebuiltSurface) {
    EXPECT_EQ(scene->operation, cmd::Zoom);
    test::expectDefaultView(*scene);
    test::expectAsFreshlyBuilt(*scene->surface, file);
    EXPECT_FALSE(window->invalidated) << "no repaint is asked for after the final caption";
    ASSERT_FALSE(window->events.empty());
    EXPECT_EQ(window->events.back().kind, Kind::Pause);
}

TEST_F(DemoWithAFile, ASecondRunStartsFromAResetWhateverCameBefore) {
    Scene again;
    platform::Window againWindow;
    again.openSurface(file.c_str());
    again.command(cmd::Demo, againWindow);
    ASSERT_EQ(againWindow.events, firstRun);
    // Leave the view far from its defaults, then play again.
    again.step(StepUp);  // Zoom is current after a run
    again.command(cmd::RotateObserverElevation, againWindow);
    again.step(StepDown);
    again.command(cmd::RotateLightAzimuth, againWindow);
    again.step(StepUp);
    // Drops the first run and the moves after it from the log, which would otherwise stand before
    // the second run and spoil the comparison.
    againWindow.clearLog();

    again.command(cmd::Demo, againWindow);

    EXPECT_EQ(againWindow.events, firstRun);
    EXPECT_EQ(again.operation, cmd::Zoom);
    test::expectDefaultView(again);
    test::expectAsFreshlyBuilt(*again.surface, file);

    // Afterwards a right click zooms the reset view by 1.1.
    again.step(StepUp);
    // Compared exactly, since a single multiplication from the rebuilt surface gives this very
    // double; a remainder of the earlier zooms would show.
    EXPECT_EQ(again.surface->vertexGrid()[0][0].x, 1.1 * fresh.x);
}

}  // namespace
}  // namespace morvane::demo_test
