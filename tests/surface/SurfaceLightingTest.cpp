/*
 * Checks the plane normal and the light cosine of a triangle, first on hand-made triangles and
 * then on those of a loaded Surface. The normal n is the solution of dot(n, p) = 1 for the three
 * corners, so it is not of unit length and does not depend on their order. The cosine is taken
 * between that normal and the Surface's current light, whose length cancels out. Cases without an
 * answer, a plane through the origin or a light of length 0, must come out as non-finite values
 * rather than as an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "surface/Surface.h"
#include "tests/support/Equality.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SurfaceText.h"
#include "tests/surface/NonFinite.h"

// The file's own namespace: its helpers' names stay apart from those of the files it is compiled with.
namespace morvane::lighting_test {
namespace {

using test::same;
using test::sameDouble;

// A Surface that holds nothing: planeNormal and cosAngle need only its light.
class LightingTest : public ::testing::Test {
protected:
    // Must stay declared before the Surface: members are initialised in the order of declaration,
    // and the Surface's initialiser asks this one for a path.
    test::SampleFolder files;
    // No file is written under that name, so the load fails and the Surface stays empty.
    Surface s{files.path("none.dat").c_str()};
};

struct NormalCase {
    const char* name;
    Point3 p0, p1, p2;
    Point3 normal;
    Point3 light;
    double cosine;
};
void PrintTo(const NormalCase& c, std::ostream* os) {
    *os << c.name;
}

// For a level plane at height 1200, dot(n, p) = 1 gives n = (0, 1 / 1200, 0), and a light straight
// up gives a cosine of 1. For UnitCorners n is (1, 1, 1), so the cosine is 1 / sqrt(3).
const NormalCase normalCases[] = {
    {"UnitCorners", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 1, 0}, 1 / std::sqrt(3.0)},
    {"LevelAboveOriginLightUp", {0, 1200, 0}, {10, 1200, 0}, {0, 1200, 10}, {0, 1 / 1200.0, 0}, {0, 1, 0}, 1},
    {"LevelAboveOriginLightDown",
     {0, 1200, 0},
     {10, 1200, 0},
     {0, 1200, 10},
     {0, 1 / 1200.0, 0},
     {0, -1, 0},
     -1},
    // The normal points away from the origin, so below it the same light gives -1.
    {"LevelBelowOrigin", {0, -1200, 0}, {10, -1200, 0}, {0, -1200, 10}, {0, -1 / 1200.0, 0}, {0, 1, 0}, -1},
    {"LongerLightSameCosine", {0, 1200, 0}, {10, 1200, 0}, {0, 1200, 10}, {0, 1 / 1200.0, 0}, {0, 5, 0}, 1},
    // A plane through the origin: singular, no message.
    {"PlaneThroughOrigin", {0, 0, 0}, {10, 5, 0}, {0, 5, 10}, {nan, -inf, inf}, {0, 1, 0}, nan},
    {"ZeroLight", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 0, 0}, nan},
};

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class NormalTest : public LightingTest, public ::testing::WithParamInterface<NormalCase> {};

TEST_P(NormalTest, NormalAndCosine) {
    const NormalCase& c = GetParam();
    Triangle t;
    t.p0 = c.p0;
    t.p1 = c.p1;
    t.p2 = c.p2;
    s.light = c.light;
    ::testing::internal::CaptureStdout();
    // The normal is stored in the triangle before cosAngle is given it. Output is captured around
    // both calls, since even the singular case must print nothing.
    t.normal = s.planeNormal(t);
    const double cosine = s.cosAngle(t);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // NaN is not equal to itself, so the expected NaN values need sameDouble in place of
    // EXPECT_EQ.
    EXPECT_PRED2(sameDouble, t.normal.x, c.normal.x);
    EXPECT_PRED2(sameDouble, t.normal.y, c.normal.y);
    EXPECT_PRED2(sameDouble, t.normal.z, c.normal.z);
    EXPECT_PRED2(sameDouble, cosine, c.cosine);
}

INSTANTIATE_TEST_SUITE_P(Lighting, NormalTest, ::testing::ValuesIn(normalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another order of corners can round differently in the last bits, hence the small tolerances. The
// order array starts sorted, which next_permutation needs to go through all six orders.
TEST_F(LightingTest, CornerOrderDoesNotChangeTheNormal) {
    Point3 corners[3] = {{3, 7, -2}, {5, -1, 4}, {-6, 2, 9}};
    Triangle first;
    first.p0 = corners[0];
    first.p1 = corners[1];
    first.p2 = corners[2];
    const Point3 reference = s.planeNormal(first);
    for (const Point3& p : corners) {
        // The equation that defines the normal, tested on each corner, so that the reference is
        // known to be right before the other orders are compared with it.
        EXPECT_NEAR(dot(reference, p), 1, 1e-14);
    }
    int order[3] = {0, 1, 2};
    do {
        Triangle t;
        t.p0 = corners[order[0]];
        t.p1 = corners[order[1]];
        t.p2 = corners[order[2]];
        const Point3 n = s.planeNormal(t);
        EXPECT_NEAR(n.x, reference.x, 1e-15);
        EXPECT_NEAR(n.y, reference.y, 1e-15);
        EXPECT_NEAR(n.z, reference.z, 1e-15);
    } while (std::next_permutation(order, order + 3));
}

TEST_F(LightingTest, LightLengthDoesNotMatter) {
    Triangle t;
    t.p0 = {3, 7, -2};
    t.p1 = {5, -1, 4};
    t.p2 = {-6, 2, 9};
    t.normal = s.planeNormal(t);
    s.light = {0.2, 1, -0.4};
    const double unit = s.cosAngle(t);
    // Five times the light above, so the direction is the same and the cosine must be too.
    s.light = {1, 5, -2};
    EXPECT_DOUBLE_EQ(s.cosAngle(t), unit);
    // Keeps the comparison meaningful: two cosines of about 0 would agree whatever the light.
    EXPECT_GT(std::fabs(unit), 0.01);
}

TEST(Lighting, GetTriangleStoresWhatItReturns) {
    test::SampleFolder files;
    Surface s(files.write("example.dat", test::exampleText).c_str());
    // Each pair of neighbouring grid rows gives two rows of triangles, so three grid rows make
    // four.
    for (int r = 0; r < 4; ++r) {
        // A copy, taken before getTriangle writes to the cell, while stored below is a reference
        // and shows the cell afterwards. The corners must be the same in both.
        const Triangle before = s.triangleGrid()[r][0];
        const Triangle t = s.getTriangle(r, 0);
        const Triangle& stored = s.triangleGrid()[r][0];
        EXPECT_TRUE(same(t.normal, stored.normal));
        EXPECT_PRED2(sameDouble, t.lightCos, stored.lightCos);
        EXPECT_TRUE(same(t.p0, before.p0) && same(t.p1, before.p1) && same(t.p2, before.p2));
        EXPECT_TRUE(same(stored.p0, before.p0) && same(stored.p1, before.p1) && same(stored.p2, before.p2));
        EXPECT_TRUE(same(t.normal, s.planeNormal(before)));
        EXPECT_NEAR(dot(t.normal, t.p0), 1, 1e-12);
        // Rounding may carry a cosine just past 1 or -1, so a few units in the last place are
        // allowed.
        EXPECT_GE(t.lightCos, -1 - 1e-15);
        EXPECT_LE(t.lightCos, 1 + 1e-15);
    }
    // The light is read at every call.
    s.light = {0, 0, 0};
    EXPECT_TRUE(std::isnan(s.getTriangle(0, 0).lightCos));
}

// Here the zero light comes from the file and not from an assignment. A 3 x 3 grid has 2 * (3 - 1)
// = 4 triangle rows of 2 columns, so the loops reach all the triangles.
TEST(Lighting, ZeroLightInTheFileGivesNanEverywhere) {
    test::SampleFolder files;
    Surface s(files.write("dark.dat", "0 0 0\n3 3\n1 2 3\n4 5 6\n7 8 9\n").c_str());
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 2; ++c) {
            EXPECT_TRUE(std::isnan(s.getTriangle(r, c).lightCos));
        }
    }
}

}  // namespace
}  // namespace morvane::lighting_test
