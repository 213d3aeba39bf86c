/*
 * Checks how a Scene turns a point in space into a position in the view, with projectPoint as the
 * reference for the rest. Its results are first held against hand-worked numbers and the pinhole
 * formula on a default Scene that has opened no surface. The whole-grid and triangle projections
 * are then compared with projectPoint itself, so an error there shows up in the pinhole cases and
 * not in those comparisons. The last tests open a small surface file and turn the observer by
 * clicks before projecting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "geometry/Conversion.h"
#include "platform/recording/RecordingWindow.h"
#include "scene/Scene.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/SurfaceText.h"

namespace morvane {
namespace {

using test::SampleFolder;

// Multiplying by 4 is exact in binary, so pi / 4 gives back atan(1.0) bit for bit, which the exact
// comparison at the elevation limit relies on.
const double pi = std::atan(1.0) * 4;

TEST(Projection, TheOriginLandsAtTheCentreUpToTheRoundingOfACosine) {
    const Scene scene;  // no Surface needed
    const Point3 w = scene.projectPoint(Point3{0, 0, 0});
    // cos of the double nearest pi/2 is about 6.1e-17, times the radius 3450.
    EXPECT_GT(w.x, 375.0);
    // Doubles near 375 lie about 5.7e-14 apart, more than the tolerance, so this passes only if
    // both sides round to the same double.
    EXPECT_NEAR(w.x, 375 + 2.1e-13, 0.1e-13);
    EXPECT_EQ(w.y, 375.0);
    EXPECT_NEAR(w.z, 3450, 1e-9);
}

// projectVertices, the frame's projection of the whole vertex grid, gives every vertex the whole
// pixel of projectPoint's position times the frame scale, the definition, in every view.
TEST(Projection, EveryVertexLandsOnThePixelOfItsProjectedPoint) {
    // Each case's clicks give the view.
    const test::SceneCase cases[] = {
        {"the default view", [](test::OpenedScene&) {}},
        {"turned to both limits", [](test::OpenedScene& o) { o.turnObserverUp(6); }},
        {"zoomed in and moved through the observer, so some vertices lie behind it",
         [](test::OpenedScene& o) {
             o.click(cmd::Zoom, DemoStepUp, 6);
             o.click(cmd::TranslationZ, DemoStepUp, 8);
         }},
        {"translated sideways and down",
         [](test::OpenedScene& o) {
             o.click(cmd::TranslationX, DemoStepDown);
             o.click(cmd::TranslationY, StepDown);
         }},
        {"a frame of 1500 pixels", [](test::OpenedScene& o) { o.scene.frameScale = 1500 / 750.0; }},
        {"a frame of 1000 pixels, turned",
         [](test::OpenedScene& o) {
             // The .0 matters: two integers would divide to 1 here, and to 0 for the 375 pixel
             // frame.
             o.scene.frameScale = 1000 / 750.0;
             o.click(cmd::RotateObserverAzimuth, StepDown);
         }},
        {"a frame of 375 pixels", [](test::OpenedScene& o) { o.scene.frameScale = 375 / 750.0; }},
        {"a scale no position fits in 64 bits at", [](test::OpenedScene& o) { o.scene.frameScale = 1e300; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene for each case keeps one case's clicks and scale out of the next. Unequal
        // sides, 7 rows by 9 columns, make a mix-up of row and column show.
        test::OpenedScene opened(test::bumpyGrid(7, 9));
        c.apply(opened);
        Scene& scene = opened.scene;
        // Has to come after the case's clicks and scale, because the points read below are those
        // of the view at this call.
        scene.projectVertices();
        const Surface& s = *scene.surface;
        const std::vector<platform::WindowPoint>& points = scene.vertexPoints();
        // Guards the indexing below, which is row by row: vertex (2, 3) of the 7 by 9 grid is
        // entry 2 * 9 + 3 = 21 of 63.
        ASSERT_EQ(points.size(), static_cast<std::size_t>(s.rowCount() * s.colCount()));
        const double k = scene.frameScale;
        for (int i = 0; i < s.rowCount(); ++i) {
            for (int j = 0; j < s.colCount(); ++j) {
                const Point3 q = scene.projectPoint(s.vertexGrid()[i][j]);
                // The scale is applied before the conversion to whole pixels. At scale 2 half a
                // unit is worth a full pixel, which converting first would lose.
                const platform::WindowPoint expected{toInt(q.x * k), toInt(q.y * k)};
                EXPECT_EQ(points[static_cast<std::size_t>(i * s.colCount() + j)], expected) << i << "," << j;
            }
        }
    }
}

struct ProjectionCase {
    const char* what;
    Point3 point;
    double x;
    double y;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ProjectionCase; failures then name the case.
void PrintTo(const ProjectionCase& c, std::ostream* out) {
    *out << c.what;
}

class DefaultView : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(DefaultView, IsAPinholeWithThePictureSevenHundredFiftyUnitsBeforeTheEye) {
    const Scene scene;
    const Point3 w = scene.projectPoint(GetParam().point);
    EXPECT_NEAR(w.x, GetParam().x, 1e-9) << GetParam().what;
    EXPECT_NEAR(w.y, GetParam().y, 1e-9) << GetParam().what;
    // x = 375 + 750 x / (4200 - z), y = 375 - 750 y / (4200 - z)
    const Point3 p = GetParam().point;
    EXPECT_NEAR(w.x, 375 + 750 * p.x / (4200 - p.z), 1e-9);
    EXPECT_NEAR(w.y, 375 - 750 * p.y / (4200 - p.z), 1e-9);
}

// The expected values are worked out apart from the formula in the test. For z = 2700 the depth is
// 4200 - 2700 = 1500, so x = 375 + 750 * 200 / 1500 = 475. Behind the eye the depth is -4200,
// which flips the sign of the offset: 375 - 17.857 = 357.143.
INSTANTIATE_TEST_SUITE_P(
    Points, DefaultView,
    ::testing::Values(
        ProjectionCase{"+x goes right", {100, 0, 0}, 392.85714285714283, 375},
        ProjectionCase{"+y goes up", {0, 100, 0}, 375, 357.14285714285717},
        ProjectionCase{"1500 in front of the eye", {200, 0, 2700}, 475, 375},
        ProjectionCase{"twice as far, half the offset", {200, 0, 1200}, 425, 375},
        ProjectionCase{"behind the eye: mirrored through it", {100, 0, 8400}, 357.14285714285717, 375},
        ProjectionCase{"anywhere", {-300, 250, -900}, 375 - 225000.0 / 5100, 375 - 187500.0 / 5100}));

TEST(Projection, BothOffsetsAreHalfTheViewWidth) {
    Scene scene;
    // Were the vertical centre taken from the height, it would be 500 and the y below 482.14.
    scene.viewHeight = 1000;  // never differs in the program; the height plays no part here
    const Point3 w = scene.projectPoint(Point3{0, 100, 0});
    EXPECT_NEAR(w.x, 375, 1e-9);
    EXPECT_NEAR(w.y, 357.14285714285717, 1e-9);
    scene.viewWidth = 751;  // integer halving: still 375
    EXPECT_NEAR(scene.projectPoint(Point3{0, 0, 0}).y, 375, 1e-9);
}

// The depth 4200 - z is zero here, so the division has no finite result. Only finiteness is
// checked, which leaves open whether it is an infinity, of either sign, or a NaN.
TEST(Projection, APointLevelWithTheObserverHasNoFinitePosition) {
    const Scene scene;
    const Point3 w = scene.projectPoint(Point3{100, 50, 4200});
    EXPECT_FALSE(std::isfinite(w.x));
    EXPECT_FALSE(std::isfinite(w.y));
}

// The three corners project to three different positions, so a swapped pair would fail.
TEST(Projection, TriangleCornersAreProjectedEachInItsPlace) {
    const Scene scene;
    Triangle t;
    t.p0 = {100, 0, 0};
    t.p1 = {0, 100, 0};
    t.p2 = {200, 0, 1200};
    const Triangle q = scene.projectTriangle(t);
    EXPECT_TRUE(test::same(q.p0, scene.projectPoint(t.p0)));
    EXPECT_TRUE(test::same(q.p1, scene.projectPoint(t.p1)));
    EXPECT_TRUE(test::same(q.p2, scene.projectPoint(t.p2)));
}

// The observer turned by the Scene's own steps; the point turned with it by the Surface's rotation.
class TurnedView : public ::testing::Test {
protected:
    void SetUp() override {
        file = folder.write("example.dat", test::exampleText);
        scene.openSurface(file.c_str());
    }
    // The command selects the operation once; each step then applies it one more time.
    void turn(std::int32_t operation, StepKind kind, int clicks) {
        scene.command(operation, window);
        for (int i = 0; i < clicks; ++i) {
            scene.step(kind);
        }
    }
    SampleFolder folder;
    std::string file;
    Scene scene;
    platform::Window window;
};

TEST_F(TurnedView, AnAzimuthTurnOfEverythingChangesNoPosition) {
    const Point3 p{300, -150, 800};
    const Point3 before = scene.projectPoint(p);
    turn(cmd::RotateObserverAzimuth, StepUp, 2);  // 10 degrees
    Point3 turnedPoint = p;
    Point3 unused;
    // Uses the angle the scene has summed up, not a literal 10 degrees, so point and observer turn
    // by the same amount. The call takes two points; only the first is read afterwards.
    scene.surface->rotateObserverAzimuth(scene.azimuthTotal, turnedPoint, unused);
    const Point3 after = scene.projectPoint(turnedPoint);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
}

TEST_F(TurnedView, AtTheElevationLimitHorizontalOffsetsGrowByAboutTheSquareRootOfTwo) {
    const Point3 p{300, 0, 0};  // unchanged by a turn about the x axis
    EXPECT_NEAR(scene.projectPoint(p).x - 375, 53.571428571428, 1e-9);
    for (StepKind kind : {StepUp, StepDown}) {
        // Without the reset, nine steps down from the upper limit would only lead back to about
        // level, and the check of the limit would fail.
        scene.reset();
        turn(cmd::RotateObserverElevation, kind, 9);
        // Nine clicks of 5 degrees make the 45 degrees of the limit. The assertion ends the test
        // if they do not, as the offset below holds only there.
        ASSERT_EQ(std::fabs(scene.elevationTotal), pi / 4);
        const Point3 w = scene.projectPoint(p);
        // 75.76 is the level view's 750 * 300 / 4200 = 53.571 times the square root of two.
        EXPECT_NEAR(w.x - 375, 75.76, 0.01) << w.x << (kind == StepUp ? "up" : "down");
        // Not a rigid turn: off the vertical centre line the height moves a little too.
        EXPECT_NEAR(w.y, 375, 0.5);
    }
}

}  // namespace
}  // namespace morvane
