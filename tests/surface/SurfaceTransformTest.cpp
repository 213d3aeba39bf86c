/*
 * Drives the transforms of a Surface loaded from a sample file and compares the outcome with
 * printed digits, with formulas or with a second Surface loaded from the same file. Observer turns
 * change two points that the caller owns, light turns change the surface's own light, and zooms
 * and translations change its vertices, whose triangles follow at once or at the next pass.
 * Parameterized cases hold pointers to members, so one test body serves several axes. Exact
 * comparisons are used where each bit counts, tolerances where a rotation may round.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

#include "surface/Surface.h"
#include "tests/support/Equality.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SurfaceText.h"
#include "tests/surface/NonFinite.h"

namespace morvane {
namespace {

using test::same;

double length(Point3 p) {
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

// Checks a value against the digits printed for it, rounded to three decimals.
void expectDigits(double value, double printed) {
    // Half a unit of the third decimal: 4200 * sin(5 degrees) is about 366.05412, which lies
    // within it of the printed 366.054.
    EXPECT_NEAR(value, printed, 0.0005) << value;
}

constexpr double fiveDegrees = std::numbers::pi / 36;

class TransformTest : public ::testing::Test {
protected:
    void SetUp() override {
        s = std::make_unique<Surface>(files.write("example.dat", test::exampleText).c_str());
    }

    // Declared before s, so it outlives the surface. Tests that need an unmoved surface load
    // example.dat from it again, which relies on SetUp having written the file.
    test::SampleFolder files;
    std::unique_ptr<Surface> s;
    Point3 screen{0, 0, 3450};
    Point3 observer{0, 0, 4200};
};

// Five degrees about the vertical and about the horizontal axis: the turned component takes the
// printed digits, the one along the axis stays 0, and both points keep their distance.
TEST_F(TransformTest, ObserverTurnsOnDefaultView) {
    const struct {
        const char* name;
        // Calls by name leave the visitor out, but a call through this pointer has to pass it,
        // hence the empty {} below.
        void (Surface::*turn)(double, Point3&, Point3&, Surface::RowVisitor);
        double Point3::*moved;
        double Point3::*along;
    } turns[] = {
        {"azimuth", &Surface::rotateObserverAzimuth, &Point3::x, &Point3::y},
        {"elevation", &Surface::rotateObserverElevation, &Point3::y, &Point3::x},
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(t.name);
        // The turns overwrite the points passed to them, so each case starts from its own copies;
        // otherwise elevation would start from the azimuth's result.
        Point3 turnedScreen = screen;
        Point3 turnedObserver = observer;
        ((*s).*t.turn)(fiveDegrees, turnedScreen, turnedObserver, {});
        expectDigits(turnedObserver.*t.moved, 366.054);
        EXPECT_EQ(turnedObserver.*t.along, 0);
        expectDigits(turnedObserver.z, 4184.018);
        expectDigits(turnedScreen.*t.moved, 300.687);
        EXPECT_EQ(turnedScreen.*t.along, 0);
        expectDigits(turnedScreen.z, 3436.872);
        EXPECT_NEAR(length(turnedObserver), 4200, 1e-9);
        EXPECT_NEAR(length(turnedScreen), 3450, 1e-9);
    }
}

TEST_F(TransformTest, ObserverRotationsRewriteTheSameCorners) {
    // A copy, not a reference, since the rotations write the grid's triangles again. An observer
    // turn leaves the vertices alone, so the corners must come back unchanged.
    const Triangle before = s->triangleGrid()[3][0];
    s->rotateObserverAzimuth(0.4, screen, observer);
    s->rotateObserverElevation(-0.2, screen, observer);
    EXPECT_TRUE(same(s->triangleGrid()[3][0].p0, before.p0));
    EXPECT_TRUE(same(s->triangleGrid()[3][0].p1, before.p1));
    EXPECT_TRUE(same(s->triangleGrid()[3][0].p2, before.p2));
}

// Turning by exactly 0 (a click beyond the 45 degree limit) skips the refill of the triangles, but
// still turns the two points: by 0 that is not the identity for -0.0 or for an infinite partner.
struct ZeroTurnCase {
    const char* name;
    Point3 start;
    Point3 afterAzimuth;
    Point3 afterElevation;
};
void PrintTo(const ZeroTurnCase& c, std::ostream* os) {
    *os << c.name;
}

// The values follow from x * cos + z * sin and z * cos - x * sin, with y in place of x for
// elevation. As cos 0 = 1 and sin 0 = 0, z = -0.0 beside x = -3 becomes -0.0 - (-0.0) = +0.0, and
// x = 1 beside an infinite z becomes 1 + inf * 0 = NaN. The component along the axis keeps even a
// negative zero.
const ZeroTurnCase zeroTurnCases[] = {
    {"Ordinary", {366.5, -2, 4184.25}, {366.5, -2, 4184.25}, {366.5, -2, 4184.25}},
    {"NegativeZeros", {-0.0, -0.0, -0.0}, {-0.0, -0.0, 0.0}, {-0.0, -0.0, 0.0}},
    {"NegativeZeroBesideNegative", {-3, -3, -0.0}, {-3, -3, 0.0}, {-3, -3, 0.0}},
    {"InfinitePartner", {1, 2, inf}, {nan, 2, inf}, {1, nan, inf}},
};

class ZeroTurnTest : public ::testing::TestWithParam<ZeroTurnCase> {};

TEST_P(ZeroTurnTest, TurnsThePointsButRefillsNoTriangle) {
    const ZeroTurnCase& c = GetParam();
    test::SampleFolder files;
    Surface s(files.write("example.dat", test::exampleText).c_str());
    // Every pass over the triangles gives the lighting a new generation: an unchanged one shows that
    // the triangles were not copied again.
    const std::uint64_t generation = s.lightingGeneration();
    // +0 is what the limit applies (pi/4 - pi/4).
    Point3 screen = c.start;
    Point3 observer = c.start;
    s.rotateObserverAzimuth(0.0, screen, observer);
    // Here same has to tell -0.0 from +0.0 and accept NaN against NaN; == would do neither.
    EXPECT_TRUE(same(screen, c.afterAzimuth) && same(observer, c.afterAzimuth));
    screen = c.start;
    observer = c.start;
    s.rotateObserverElevation(0.0, screen, observer);
    EXPECT_TRUE(same(screen, c.afterElevation) && same(observer, c.afterElevation));
    // -0.0 == 0.0, so a negative zero must skip the refill as well. The points are not checked
    // again.
    s.rotateObserverAzimuth(-0.0, screen, observer);
    s.rotateObserverElevation(-0.0, screen, observer);
    EXPECT_EQ(s.lightingGeneration(), generation) << "refilled after a turn of 0";
    screen = c.start;
    observer = c.start;
    // So small that its cosine is exactly 1, yet not 0: the skip depends on an exact comparison,
    // not on a tolerance.
    s.rotateObserverAzimuth(1e-300, screen, observer);
    EXPECT_NE(s.lightingGeneration(), generation) << "any other turn refills";
}

// The case names become part of the test names, where gtest accepts only letters, digits and
// underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Transforms, ZeroTurnTest, ::testing::ValuesIn(zeroTurnCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LightCase {
    const char* name;
    void (Surface::*rotate)(double);
    Point3 start;
    // The expected light for angle a.
    Point3 (*expected)(double a);
};
void PrintTo(const LightCase& c, std::ostream* os) {
    *os << c.name;
}

const LightCase lightCases[] = {
    {"Azimuth",
     &Surface::rotateLightAzimuth,
     {1, 0, 0},
     [](double a) {
         return Point3{std::cos(a), 0, -std::sin(a)};
     }},
    {"Elevation",
     &Surface::rotateLightElevation,
     {0, 1, 0},
     [](double a) {
         return Point3{0, std::cos(a), -std::sin(a)};
     }},
};

// TransformTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class LightRotationTest : public TransformTest, public ::testing::WithParamInterface<LightCase> {};

TEST_P(LightRotationTest, TurnsOnlyTheWorkingLight) {
    const LightCase& c = GetParam();
    const Triangle before = s->triangleGrid()[1][0];
    for (double a : {fiveDegrees, -0.7, 2.0}) {
        // Set again for each angle; otherwise the turns would add up and only the first would
        // match expected(a).
        s->light = c.start;
        (s.get()->*c.rotate)(a);
        EXPECT_TRUE(same(s->light, c.expected(a))) << a;
    }
    EXPECT_TRUE(same(s->lightInit, Point3{0, 1, 1}));
    EXPECT_TRUE(same(s->triangleGrid()[1][0].p0, before.p0));
    EXPECT_TRUE(same(s->triangleGrid()[1][0].p1, before.p1));
    EXPECT_TRUE(same(s->triangleGrid()[1][0].p2, before.p2));
}

TEST_P(LightRotationTest, TurningBackReturnsToStart) {
    const LightCase& c = GetParam();
    s->light = Point3{0.3, -2, 5};
    (s.get()->*c.rotate)(0.9);
    (s.get()->*c.rotate)(-0.9);
    // Neighbouring doubles near 5 lie about 8.9e-16 apart, so 1e-15 lets z miss by a single step
    // and no more.
    EXPECT_NEAR(s->light.x, 0.3, 1e-15);
    EXPECT_NEAR(s->light.y, -2, 1e-15);
    EXPECT_NEAR(s->light.z, 5, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Transforms, LightRotationTest, ::testing::ValuesIn(lightCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TranslateCase {
    const char* name;
    void (Surface::*translate)(double, Surface::RowVisitor);
    double Point3::*axis;
};
void PrintTo(const TranslateCase& c, std::ostream* os) {
    *os << c.name;
}

const TranslateCase translateCases[] = {
    {"X", &Surface::translateX, &Point3::x},
    {"Y", &Surface::translateY, &Point3::y},
    {"Z", &Surface::translateZ, &Point3::z},
};

class TranslateTest : public TransformTest, public ::testing::WithParamInterface<TranslateCase> {};

TEST_P(TranslateTest, MovesOneAxisOfEveryVertexAndCorner) {
    const TranslateCase& c = GetParam();
    Surface fresh(files.path("example.dat").c_str());
    (s.get()->*c.translate)(100, {});
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            Point3 moved = fresh.vertexGrid()[i][j];
            // Only the chosen component gets the 100, but the whole point is compared, so a change
            // to another axis fails too.
            moved.*c.axis = moved.*c.axis + 100;
            EXPECT_TRUE(same(s->vertexGrid()[i][j], moved));
        }
    }
    // 3 x 2 vertices form 2 x 1 cells of two triangles each, hence 4 rows of triangles in one
    // column.
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(s->triangleGrid()[r][0].p0.*c.axis, fresh.triangleGrid()[r][0].p0.*c.axis + 100);
        EXPECT_EQ(s->triangleGrid()[r][0].p1.*c.axis, fresh.triangleGrid()[r][0].p1.*c.axis + 100);
        EXPECT_EQ(s->triangleGrid()[r][0].p2.*c.axis, fresh.triangleGrid()[r][0].p2.*c.axis + 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Transforms, TranslateTest, ::testing::ValuesIn(translateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Zooms multiply: 0.9 followed by 1.1 leaves 0.99 of the size, so the two steps do not cancel.
TEST_F(TransformTest, ZoomInAndOutLeavesPointNinetyNine) {
    Surface fresh(files.path("example.dat").c_str());
    s->zoom(0.9);
    s->zoom(1.1);
    bool anyMoved = false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            const Point3 v = s->vertexGrid()[i][j];
            const Point3 f = fresh.vertexGrid()[i][j];
            EXPECT_NEAR(v.x, 0.99 * f.x, 1e-12);
            EXPECT_NEAR(v.y, 0.99 * f.y, 1e-12);
            EXPECT_NEAR(v.z, 0.99 * f.z, 1e-12);
            // Exact, but only with this grouping, one product per zoom; 0.99 * f.x may round
            // differently, hence the tolerance above.
            EXPECT_EQ(v.x, 1.1 * (0.9 * f.x));
            anyMoved = anyMoved || v.y != f.y;
        }
    }
    EXPECT_TRUE(anyMoved);
    EXPECT_TRUE(same(s->triangleGrid()[0][0].p0, s->vertexGrid()[0][0]));
}

// The triangles' corners are the vertices: vertices moved alone leave the lighting stale until the
// next pass, which then stores what getTriangle would; a move that changes no bit leaves it current.
TEST_F(TransformTest, VerticesMovedAloneAwaitTheNextPass) {
    const struct {
        const char* name;
        void (*move)(Surface&);
        bool moved;
    } moves[] = {
        {"zoom", [](Surface& m) { m.zoomVertices(2); }, true},
        {"translate y", [](Surface& m) { m.translateVertices(1, 7); }, true},
        {"translate by 0",
         [](Surface& m) {
             // The first argument is the axis: 0 for x, 1 for y, 2 for z. The two moves cancel up
             // to rounding, yet the lighting is expected to be stale, because the first one
             // already changed the vertices.
             m.translateVertices(2, 1.0);
             m.translateVertices(2, -1.0);
         },
         true},
        {"zoom by 1", [](Surface& m) { m.zoomVertices(1); }, false},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        Surface surface(files.path("example.dat").c_str());
        surface.updateLighting();
        // Has to hold first, or the stale check below could pass without the move having had any
        // effect.
        ASSERT_TRUE(surface.lightingCurrent());
        m.move(surface);
        EXPECT_EQ(surface.lightingCurrent(), !m.moved);
        surface.refreshTriangles();
        EXPECT_TRUE(surface.lightingCurrent());
        for (int r = 0; r < 4; ++r) {
            const Triangle stored = surface.triangleGrid()[r][0];
            const Triangle solved = surface.getTriangle(r, 0);
            EXPECT_TRUE(same(stored.normal, solved.normal)) << r;
            EXPECT_TRUE(same(stored.p0, solved.p0)) << r;
            // Compares the bits, so a NaN cosine matches itself and -0.0 does not pass for +0.0.
            EXPECT_EQ(std::memcmp(&stored.lightCos, &solved.lightCos, sizeof(double)), 0) << r;
        }
    }
}

// A surface kept to its vertices (a worker of the page that only projects) moves them, clicks
// unseen, exactly as the whole surface's clicks do, and rebuilds them so, without triangles.
TEST_F(TransformTest, KeptToItsVerticesMovesThemAsTheWholeSurface) {
    Surface whole(files.path("example.dat").c_str());
    Surface bare(files.path("example.dat").c_str());
    bare.keepVerticesOnly();
    bare.rebuild();
    EXPECT_FALSE(bare.triangleGrid());
    const auto expectSameVertices = [&](const char* after) {
        // ASSERT_EQ returns from the lambda alone, not from the test. That is enough to keep the
        // loops below from indexing a grid of another size.
        ASSERT_EQ(bare.rowCount(), whole.rowCount()) << after;
        ASSERT_EQ(bare.colCount(), whole.colCount()) << after;
        for (int i = 0; i < whole.rowCount(); ++i) {
            for (int j = 0; j < whole.colCount(); ++j) {
                EXPECT_TRUE(same(bare.vertexGrid()[i][j], whole.vertexGrid()[i][j]))
                    << after << " " << i << ", " << j;
            }
        }
    };
    expectSameVertices("building");
    // Each transform of the whole surface is paired with the vertex call of the same factor, axis
    // and distance. The order must match too, since 1.1 * x - 100 is not 1.1 * (x - 100).
    whole.zoom(1.1);
    bare.zoomVertices(1.1);
    whole.translateX(-100);
    bare.translateVertices(0, -100);
    whole.translateZ(400);
    bare.translateVertices(2, 400);
    // Its passes over the triangles find none.
    bare.updateLighting();
    bare.refreshTriangles();
    expectSameVertices("zoom and translations");
    whole.rebuild();
    bare.rebuild();
    expectSameVertices("a rebuild");
    EXPECT_FALSE(bare.triangleGrid());
}

// The turns are undone in reverse order. Rotations about different axes do not commute, so undoing
// the azimuth first would not bring the observer back to (0, 0, 4200).
TEST_F(TransformTest, ObserverTurnsBackToStart) {
    s->rotateObserverAzimuth(0.25, screen, observer);
    s->rotateObserverElevation(-0.6, screen, observer);
    s->rotateObserverElevation(0.6, screen, observer);
    s->rotateObserverAzimuth(-0.25, screen, observer);
    EXPECT_NEAR(observer.x, 0, 1e-9);
    EXPECT_NEAR(observer.y, 0, 1e-9);
    EXPECT_NEAR(observer.z, 4200, 1e-9);
    EXPECT_NEAR(screen.z, 3450, 1e-9);
}

}  // namespace
}  // namespace morvane
