/*
 * Draws single triangles through drawTriangle on a recording window and checks the corners and
 * colour of the fill that comes out. The fixture's draw opens a paint cycle, draws, closes the
 * cycle and hands back the recorded fill, so a test sets up its Triangle, and the Scene's frame
 * scale where it matters, before calling it. Parameterised suites cover shading and scaling; the
 * last test needs only a Scene and draws nothing.
 */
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

// drawTriangle on its own, in an open paint cycle.
class DrawTriangle : public ::testing::Test {
protected:
    // The log is read after endPaint and from its last cycle, so a second draw in one test would
    // still return its own fill. The count check does not stop the test; with no fill recorded,
    // at(0) throws.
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
    // Multiplying by 256 puts the shade in the second byte: full green is 255 * 256 = 0x00FF00,
    // with red and blue zero.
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
    // Rounding down would give -1 here and -2 for the next corner, so the negative positions tell
    // truncation from floor.
    EXPECT_EQ(fill.corners[1], (WindowPoint{0, 375}));
    EXPECT_EQ(fill.corners[2], (WindowPoint{-1, 600}));
}

TEST_F(DrawTriangle, ACornerLevelWithTheObserverDrawsAtZero) {
    Triangle t;
    // The observer starts at z = 4200, so this corner has no depth for the perspective to divide
    // by.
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

// The order shows in positive corners too: 392.857 * 2 = 785.714 gives 785, while doubling the
// truncated 392 would give 784. The .0 keeps the divisions in floating point; as integers 1000 /
// 750 would be 1.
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
