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

namespace morvane {
namespace {

using platform::Event;
using platform::WindowPoint;
using test::same;
using Kind = Event::Kind;

// The fills drawTriangle, the definition of painting one triangle, gives for the triangles as
// stored, in paint order (column by column, each column row by row): what the frame's bulk fills
// must equal.
std::vector<Event> fillsOfTheDefinition(const Scene& scene) {
    const Surface& s = *scene.surface;
    platform::Window window;
    platform::DrawContext& context = platform::beginPaint(window);
    for (std::int64_t c = 0; c < s.triangleCols(); ++c) {
        for (std::int64_t r = 0; r < s.triangleRows(); ++r) {
            scene.drawTriangle(context, s.triangleGrid()[r][c]);
        }
    }
    platform::endPaint(window, context);
    return window.paintCycles().at(0).fills;
}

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

bool sameBits(const Point3& a, const Point3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every triangle of the Surface holds, bit for bit, the normal and light cosine that getTriangle,
// the definition, stores now (it stores them again, so a fault shows once).
void expectCurrentLighting(Surface& s) {
    for (std::int64_t r = 0; r < s.triangleRows(); ++r) {
        for (std::int64_t c = 0; c < s.triangleCols(); ++c) {
            const Triangle stored = s.triangleGrid()[r][c];
            const Triangle defined = s.getTriangle(static_cast<int>(r), static_cast<int>(c));
            EXPECT_TRUE(sameBits(stored.normal, defined.normal)) << r << "," << c;
            EXPECT_EQ(std::memcmp(&stored.lightCos, &defined.lightCos, sizeof(double)), 0) << r << "," << c;
        }
    }
}

// Paints a frame; every triangle then holds its current normal and light cosine, and the frame
// holds the fills drawTriangle gives for them, in paint order.
void expectCurrentFrame(Scene& scene, platform::Window& window) {
    window.clearLog();
    platform::invalidate(window);
    scene.paint(window);
    const std::vector<Event> fills = window.paintCycles().at(0).fills;
    expectCurrentLighting(*scene.surface);
    const Surface& s = *scene.surface;
    EXPECT_EQ(fills.size(), static_cast<std::size_t>(s.triangleRows() * s.triangleCols()));
    EXPECT_EQ(fills, fillsOfTheDefinition(scene));
}

TEST(Paint, AfterAFrameEveryTriangleHoldsItsCurrentNormalAndLightCosine) {
    test::OpenedScene opened(test::bumpyGrid(4, 5));
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    scene.paint(window);
    // Moving the vertices and then the light leaves the stored cosines stale until the next frame.
    scene.command(cmd::TranslationY, window);
    scene.step(StepUp);
    scene.command(cmd::RotateLightAzimuth, window);
    scene.step(DemoStepUp);
    expectCurrentFrame(scene, window);
}

// A click that touches the triangles brings their lighting up to date at once, and the frame after
// it uses what the click found. Whatever else happens between two frames, by a click or by a
// caller reaching into the Scene or the Surface, the next frame still shows the current lighting.
TEST(Paint, EveryFrameShowsTheCurrentLighting) {
    // Each case's clicks or calls come between two frames.
    const test::SceneCase cases[] = {
        {"nothing", [](test::OpenedScene&) {}},
        {"a zoom click", [](test::OpenedScene& o) { o.click(cmd::Zoom, StepUp); }},
        {"translation clicks on all three axes",
         [](test::OpenedScene& o) {
             for (std::int32_t axis : {cmd::TranslationX, cmd::TranslationY, cmd::TranslationZ}) {
                 o.click(axis, StepDown);
             }
         }},
        {"observer turns up to and beyond the limit", [](test::OpenedScene& o) { o.turnObserverUp(12); }},
        {"a light turn after a zoom click",
         [](test::OpenedScene& o) {
             o.click(cmd::Zoom, StepDown);
             o.click(cmd::RotateLightElevation, StepUp);
         }},
        {"a zoom click after a light turn",
         [](test::OpenedScene& o) {
             o.click(cmd::RotateLightAzimuth, DemoStepUp);
             o.click(cmd::Zoom, StepUp);
         }},
        {"the light set by hand after a click",
         [](test::OpenedScene& o) {
             o.click(cmd::Zoom, StepUp);
             o.scene.surface->light = {-0.3, 0.2, 0.9};
         }},
        {"the Surface zoomed and turned by hand",
         [](test::OpenedScene& o) {
             o.scene.surface->zoom(1.3);
             o.scene.surface->rotateObserverAzimuth(0.2, o.scene.screenPoint, o.scene.observer);
         }},
        {"the Surface translated by hand on two axes",
         [](test::OpenedScene& o) {
             o.scene.surface->translateY(-60);
             o.scene.surface->translateZ(5);
         }},
        {"the Surface rebuilt by hand after a click",
         [](test::OpenedScene& o) {
             o.click(cmd::TranslationY, StepUp);
             o.scene.surface->rebuild();
         }},
        {"getTriangle after a click",
         [](test::OpenedScene& o) {
             o.click(cmd::TranslationX, StepUp);
             o.scene.surface->getTriangle(2, 1);
         }},
        {"Reset after clicks",
         [](test::OpenedScene& o) {
             o.click(cmd::Zoom, StepUp);
             o.scene.command(cmd::Reset, o.window);
         }},
        {"a light of zero set by hand: every cosine NaN",
         [](test::OpenedScene& o) {
             o.scene.surface->light = {0, 0, 0};
         }},
        {"a level surface at height 0 opened: every normal solved from a singular system",
         [](test::OpenedScene& o) {
             o.scene.openSurface(
                 o.folder.write("level.dat", "0 1 0\n3 4\n0 0 0 0\n0 0 0 0\n0 0 0 0\n").c_str());
         }},
        {"a frame scale set by hand after a click",
         [](test::OpenedScene& o) {
             o.click(cmd::RotateObserverElevation, StepUp);
             o.scene.frameScale = 1000 / 750.0;
         }},
        {"another surface of the same size opened",
         [](test::OpenedScene& o) {
             o.click(cmd::Zoom, StepUp);
             o.scene.openSurface(o.folder.write("other.dat", test::bumpyGrid(6, 7) + " ").c_str());
             o.scene.surface->light = {0.5, -1, 0.25};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::OpenedScene opened(test::bumpyGrid(6, 7));
        expectCurrentFrame(opened.scene, opened.window);
        c.apply(opened);
        expectCurrentFrame(opened.scene, opened.window);
        // Twice: a frame that found everything current changes nothing.
        expectCurrentFrame(opened.scene, opened.window);
    }
}

// Between a click that moves the vertices and the frame that follows, every triangle already
// has its cell's vertices for corners and holds its current normal and light cosine.
TEST(Paint, AClickThatMovesTheVerticesBringsTheLightingUpToDate) {
    test::OpenedScene opened(test::bumpyGrid(6, 7));
    Scene& scene = opened.scene;
    scene.paint(opened.window);
    for (std::int32_t operation : {cmd::Zoom, cmd::TranslationY, cmd::RotateObserverElevation}) {
        SCOPED_TRACE(operation);
        scene.command(operation, opened.window);
        scene.step(StepUp);
        Surface& s = *scene.surface;
        for (std::int64_t r = 0; r < s.triangleRows(); ++r) {
            const int i = static_cast<int>(r / 2);
            for (int j = 0; j + 1 < s.colCount(); ++j) {
                const Point3 upper[3] = {s.vertexGrid()[i][j], s.vertexGrid()[i][j + 1],
                                         s.vertexGrid()[i + 1][j]};
                const Point3 lower[3] = {s.vertexGrid()[i][j + 1], s.vertexGrid()[i + 1][j + 1],
                                         s.vertexGrid()[i + 1][j]};
                const Point3* corners = r % 2 == 0 ? upper : lower;
                EXPECT_TRUE(same(s.triangleGrid()[r][j].p0, corners[0]) &&
                            same(s.triangleGrid()[r][j].p1, corners[1]) &&
                            same(s.triangleGrid()[r][j].p2, corners[2]))
                    << r << "," << j;
            }
        }
        expectCurrentLighting(s);
    }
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

// drawTriangle on its own, in an open paint cycle.
class DrawTriangle : public ::testing::Test {
protected:
    Event draw(Triangle t) {
        platform::DrawContext& context = platform::beginPaint(window);
        scene.drawTriangle(context, t);
        platform::endPaint(window, context);
        const auto cycles = window.paintCycles();
        EXPECT_EQ(cycles.back().fills.size(), 1u);
        return cycles.back().fills.at(0);
    }
    Scene scene;
    platform::Window window;
};

struct ShadeCase {
    double lightCos;
    std::uint32_t green;
};

void PrintTo(const ShadeCase& c, std::ostream* out) {
    *out << "lightCos " << c.lightCos;
}

class Shade : public DrawTriangle, public ::testing::WithParamInterface<ShadeCase> {};

TEST_P(Shade, IsGreenFromTheLightCosineWhateverItsSign) {
    Triangle t;
    t.p1 = {100, 0, 0};
    t.p2 = {0, 100, 0};
    t.lightCos = GetParam().lightCos;
    EXPECT_EQ(draw(t).colour, GetParam().green * 256) << "lightCos " << GetParam().lightCos;
}

INSTANTIATE_TEST_SUITE_P(LightCosines, Shade,
                         ::testing::Values(ShadeCase{1, 255}, ShadeCase{-1, 255}, ShadeCase{0, 0},
                                           ShadeCase{0.5, 127}, ShadeCase{-0.5, 127}, ShadeCase{0.999, 254},
                                           ShadeCase{std::numeric_limits<double>::quiet_NaN(), 0},
                                           ShadeCase{std::numeric_limits<double>::infinity(), 0},
                                           // Only the low 8 bits of the shade are kept: 510 is 0x1FE.
                                           ShadeCase{2, 254}));

TEST_F(DrawTriangle, CornersTruncateTowardZero) {
    // In the default view x = 375 + x / 5.6 and y = 375 - y / 5.6 at z = 0.
    Triangle t;
    t.p0 = {100, 0, 0};             // (392.857..., 375)
    t.p1 = {-2105.04, 0, 0};        // (-0.9, 375)
    t.p2 = {-2108.4, -1263.92, 0};  // (-1.5, 600.7)
    const Event fill = draw(t);
    EXPECT_EQ(fill.corners[0], (WindowPoint{392, 375}));
    EXPECT_EQ(fill.corners[1], (WindowPoint{0, 375}));
    EXPECT_EQ(fill.corners[2], (WindowPoint{-1, 600}));
}

TEST_F(DrawTriangle, ACornerLevelWithTheObserverDrawsAtZero) {
    Triangle t;
    t.p0 = {100, 50, 4200};
    t.p1 = {100, 0, 0};
    t.p2 = {0, 100, 0};
    t.lightCos = 1;
    const Event fill = draw(t);
    EXPECT_EQ(fill.corners[0], (WindowPoint{0, 0}));
    EXPECT_EQ(fill.corners[1], (WindowPoint{392, 375}));
    EXPECT_EQ(fill.corners[2], (WindowPoint{375, 357}));
    EXPECT_EQ(fill.colour, 0x0000FF00u);
}

// A frame of another size: the window positions are scaled before they are truncated, so a corner
// at -0.9 lands at -1 when doubled, not at 0.
struct ScaleCase {
    const char* what;
    double scale;
    WindowPoint corners[3];
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << c.what;
}

class Scaled : public DrawTriangle, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(Scaled, CornersAreScaledThenTruncated) {
    // In the default view, at z = 0: (392.857, 357.143), (-0.9, 366.071), (380.357, 553.571).
    Triangle t;
    t.p0 = {100, 100, 0};
    t.p1 = {-2105.04, 50, 0};
    t.p2 = {30, -1000, 0};
    t.lightCos = 1;
    scene.frameScale = GetParam().scale;
    const Event fill = draw(t);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fill.corners[i], GetParam().corners[i]) << "corner " << i;
    }
    EXPECT_EQ(fill.colour, 0x0000FF00u);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, Scaled,
    ::testing::Values(ScaleCase{"1", 1, {{392, 357}, {0, 366}, {380, 553}}},
                      ScaleCase{"1500 / 750", 1500 / 750.0, {{785, 714}, {-1, 732}, {760, 1107}}},
                      ScaleCase{"1000 / 750", 1000 / 750.0, {{523, 476}, {-1, 488}, {507, 738}}},
                      ScaleCase{"375 / 750", 375 / 750.0, {{196, 178}, {0, 183}, {190, 276}}}));

TEST(Paint, ResetKeepsTheFrameScale) {
    Scene scene;
    scene.frameScale = 2;
    scene.reset();
    EXPECT_EQ(scene.frameScale, 2.0);
}

}  // namespace
}  // namespace morvane
