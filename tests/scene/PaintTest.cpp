#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/Conversion.h"
#include "platform/recording/RecordingWindow.h"
#include "scene/Scene.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/SurfaceText.h"

#include "tests/scene/PaintFills.h"

namespace morvane {
namespace {

TEST(Paint, WithNoSurfaceTheCycleStillCompletes) {
    Scene scene;
    platform::Window window;
    platform::invalidate(window);
    window.clearLog();
    scene.paint(window);
    ASSERT_EQ(window.events.size(), 2u);
    EXPECT_EQ(window.events[0].kind, Kind::BeginPaint);
    EXPECT_TRUE(window.events[0].erased);
    EXPECT_EQ(window.events[1].kind, Kind::EndPaint);
    EXPECT_FALSE(window.invalidated);
}

struct FlatFile {
    const char* what;
    const char* text;
};

void PrintTo(const FlatFile& f, std::ostream* out) {
    *out << f.what;
}

class SurfaceWithoutTriangles : public ::testing::TestWithParam<FlatFile> {};

TEST_P(SurfaceWithoutTriangles, PaintsAnEmptyCycle) {
    test::OpenedScene opened(GetParam().text);
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    scene.paint(window);
    ASSERT_EQ(window.events.size(), 2u) << GetParam().what;
    EXPECT_EQ(window.events[0].kind, Kind::BeginPaint);
    EXPECT_EQ(window.events[1].kind, Kind::EndPaint);
}

INSTANTIATE_TEST_SUITE_P(Files, SurfaceWithoutTriangles,
                         ::testing::Values(FlatFile{"one row", "0 1 0\n1 4\n1 2 3 4\n"},
                                           FlatFile{"one column", "0 1 0\n4 1\n1\n2\n3\n4\n"},
                                           FlatFile{"counts only", "0 1 0\n0 0\n"},
                                           FlatFile{"nothing after the light", "0 1 0\n"}));

TEST(Paint, DrawsColumnByColumnAndEachColumnRowByRow) {
    test::OpenedScene opened(test::bumpyGrid(3, 3));
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    scene.paint(window);

    const auto cycles = window.paintCycles();
    ASSERT_EQ(cycles.size(), 1u);
    const std::vector<Event>& fills = cycles[0].fills;
    ASSERT_EQ(fills.size(), 8u);
    EXPECT_EQ(fills, fillsOfTheDefinition(scene));
    // All eight differ, so the order above is the only one that matches.
    for (std::size_t i = 0; i < fills.size(); ++i) {
        for (std::size_t j = i + 1; j < fills.size(); ++j) {
            EXPECT_FALSE(fills[i] == fills[j]) << i << " and " << j;
        }
    }
}

// A largest height that is subnormal overflows the height scale; the picture must still be the
// surface's shape, not every corner at (0, 0). 1e-320 is 2024 times the smallest
// subnormal, so the same shape in ordinary numbers is 1 0 0 2024.
// For the other inputs of morvane-render: the triangles left out are missing from the fills, the
// others keep their order; a list that does not match the grid leaves none out. With the grey
// underside, a fill whose corners run the other way round (the surface seen from below) is grey,
// every other one the definition's.
TEST(Paint, LeftOutTrianglesAndTheGreyUnderside) {
    // A gentle slope, all of it above the eye's default level.
    test::OpenedScene opened("-0.8 1 0.5\n3 3\n1 1.1 1.25\n1.1 1.2 1.3\n1.2 1.35 1.4\n");
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    scene.paint(window);  // brings every triangle's lighting up to date
    const std::vector<Event> all = fillsOfTheDefinition(scene);
    ASSERT_EQ(all.size(), 8u);  // 4 triangle rows, 2 columns
    // Triangle (row 1, column 0) and (row 2, column 1): paint order 1 and 6.
    scene.leaveOut({0, 0, 1, 0, 0, 1, 0, 0});
    scene.paint(window);
    std::vector<Event> kept = all;
    kept.erase(kept.begin() + 6);
    kept.erase(kept.begin() + 1);
    EXPECT_EQ(window.paintCycles().back().fills, kept);
    scene.leaveOut({1, 1, 1});
    scene.paint(window);
    EXPECT_EQ(window.paintCycles().back().fills, all);

    // Raised 30 degrees the observer sees the top; back at its level, below the surface, the underside.
    scene.leaveOut({});
    scene.paintUndersideGrey(true);
    scene.operation = cmd::RotateObserverElevation;
    for (const StepKind kind : {StepUp, StepDown}) {
        for (int k = 0; k < 6; ++k) {
            scene.step(kind);
        }
        scene.paint(window);
        const std::vector<Event> painted = window.paintCycles().back().fills;
        const std::vector<Event> definition = fillsOfTheDefinition(scene);
        ASSERT_EQ(painted.size(), definition.size());
        int grey = 0;
        for (std::size_t k = 0; k < painted.size(); ++k) {
            const WindowPoint* c = painted[k].corners;
            const std::int64_t cross = std::int64_t{c[1].x - c[0].x} * (c[2].y - c[0].y) -
                                       std::int64_t{c[1].y - c[0].y} * (c[2].x - c[0].x);
            Event expected = definition[k];
            if (cross > 0) {
                expected.colour = Scene::undersideGrey;
                ++grey;
            }
            EXPECT_EQ(painted[k], expected) << k;
        }
        EXPECT_EQ(grey, kind == StepUp ? 0 : 8);
    }
}

TEST(Paint, ASubnormalSurfaceDrawsItsShape) {
    test::OpenedScene tiny("0 1 1 2 2 5e-324 0 0 1e-320");
    test::OpenedScene ordinary("0 1 1 2 2 1 0 0 2024");
    tiny.scene.paint(tiny.window);
    ordinary.scene.paint(ordinary.window);
    const auto drawn = tiny.window.frames();
    const auto expected = ordinary.window.frames();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_EQ(drawn[0].fills.size(), 2u);
    EXPECT_EQ(drawn[0].fills, expected[0].fills);
    for (const Event& fill : drawn[0].fills) {
        EXPECT_FALSE(fill.corners[0] == fill.corners[1] && fill.corners[1] == fill.corners[2]) << fill;
    }
}

TEST(Paint, AFortyByFortyGridDrawsAllItsTriangles) {
    test::OpenedScene opened(test::bumpyGrid(40, 40));
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    scene.paint(window);
    EXPECT_EQ(window.count(Kind::Fill), 3042u);
    EXPECT_EQ(window.paintCycles().size(), 1u);
}

// The fills of the definition with each triangle's own colour darkened by hand, channel by channel
// as the green is: toInt(|lightCos| * channel) & 0xFF.
std::vector<Event> colouredByHand(const Scene& scene, const std::vector<platform::Colour>& colours) {
    std::vector<Event> fills = fillsOfTheDefinition(scene);
    const Surface& s = *scene.surface;
    const auto darken = [](std::uint32_t channel, double lightCos) {
        return static_cast<std::uint32_t>(toInt(std::fabs(lightCos) * channel) & 0xFF);
    };
    for (std::size_t n = 0; n < fills.size(); ++n) {
        const auto r = static_cast<std::int64_t>(n) % s.triangleRows();
        const auto c = static_cast<std::int64_t>(n) / s.triangleRows();
        const platform::Colour colour = colours[static_cast<std::size_t>(r * s.triangleCols() + c)];
        const double lightCos = s.triangleGrid()[r][c].lightCos;
        fills[n].colour = darken(platform::redOf(colour), lightCos) |
                          (darken(platform::greenOf(colour), lightCos) << 8) |
                          (darken(platform::blueOf(colour), lightCos) << 16);
    }
    return fills;
}

// Coloured triangles keep their fills' corners and order; each colour is darkened by its own
// triangle's light cosine, in a frame whose lighting paint brings up to date and in one after a
// click that did. Pure green is the viewer's frame; a list of the wrong size is not used.
TEST(Paint, ColouredTrianglesAreTheirColoursDarkenedByTheirLightCosines) {
    // Long and wide enough for the fills to go to the back end in two slices of columns, each
    // built in many blocks of rows.
    test::OpenedScene opened(test::bumpyGrid(700, 100));
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    const Surface& s = *scene.surface;
    const auto count = static_cast<std::size_t>(s.triangleRows() * s.triangleCols());
    std::vector<platform::Colour> colours(count);
    for (std::size_t k = 0; k < count; ++k) {
        colours[k] = static_cast<platform::Colour>((k * 37) % 256) |
                     (static_cast<platform::Colour>((k * 11) % 256) << 8) |
                     (static_cast<platform::Colour>(255 - k % 256) << 16);
    }
    scene.colourTriangles(colours);
    scene.paint(window);
    EXPECT_EQ(window.paintCycles().at(0).fills, colouredByHand(scene, colours));
    scene.command(cmd::RotateObserverAzimuth, window);
    scene.step(StepUp);
    window.clearLog();
    platform::invalidate(window);
    scene.paint(window);
    EXPECT_EQ(window.paintCycles().at(0).fills, colouredByHand(scene, colours));

    for (const std::size_t size : {count, count - 1, std::size_t{0}}) {
        scene.colourTriangles(std::vector<platform::Colour>(size, 0x0000FF00));
        window.clearLog();
        platform::invalidate(window);
        scene.paint(window);
        EXPECT_EQ(window.paintCycles().at(0).fills, fillsOfTheDefinition(scene)) << size;
    }
}

}  // namespace
}  // namespace morvane
