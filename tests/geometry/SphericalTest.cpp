/*
 * Checks the conversion to spherical coordinates and back within 1e-12, and the summation order of
 * dot exactly. A spherical Point3 carries the radius in x, the azimuth in y and the elevation in
 * z, with angles in radians.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/Point3.h"
#include "geometry/Spherical.h"
#include "tests/support/Equality.h"

namespace morvane {
namespace {

const double pi = std::atan(1.0) * 4;

TEST(Spherical, RadiusAzimuthFromXTowardsZAndElevationTowardsY) {
    struct Case {
        Point3 p;
        Point3 s;
    };
    // In the last case the radius is sqrt(1 + 2 + 1) = 2 and the elevation is asin(sqrt(2) / 2) =
    // pi / 4. On the vertical axis an azimuth of 0 is expected.
    const Case cases[] = {
        {{2, 0, 0}, {2, 0, 0}},
        {{0, 0, 3}, {3, pi / 2, 0}},
        {{-1, 0, 0}, {1, pi, 0}},
        {{0, 0, -1}, {1, -pi / 2, 0}},
        {{0, 4, 0}, {4, 0, pi / 2}},
        {{0, -4, 0}, {4, 0, -pi / 2}},
        {{1, std::sqrt(2.0), 1}, {2, pi / 4, pi / 4}},
    };
    for (const Case& c : cases) {
        const Point3 s = toSpherical(c.p);
        EXPECT_NEAR(s.x, c.s.x, 1e-12) << test::show(c.p);
        EXPECT_NEAR(s.y, c.s.y, 1e-12) << test::show(c.p);
        EXPECT_NEAR(s.z, c.s.z, 1e-12) << test::show(c.p);
        const Point3 back = toCartesian(s);
        EXPECT_NEAR(back.x, c.p.x, 1e-12) << test::show(c.p);
        EXPECT_NEAR(back.y, c.p.y, 1e-12) << test::show(c.p);
        EXPECT_NEAR(back.z, c.p.z, 1e-12) << test::show(c.p);
    }
}

TEST(Dot, SumsInOrder) {
    // (1e16 + -1e16) + 1 = 1, where 1e16 + (-1e16 + 1) would be 0.
    EXPECT_EQ(dot({1e16, -1e16, 1}, {1, 1, 1}), 1);
    EXPECT_EQ(dot({1, 2, 3}, {4, 5, 6}), 32);
}

}  // namespace
}  // namespace morvane
