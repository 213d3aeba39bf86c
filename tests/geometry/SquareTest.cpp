#include <gtest/gtest.h>

#include <cmath>

#include "geometry/Point3.h"
#include "geometry/Spherical.h"

namespace morvane {
namespace {

// For these values glibc's pow(v, 2) is an ulp above or below the exactly rounded square, so a
// square computed through it would differ between optimised and unoptimised builds.
TEST(Square, IsRoundedOnceInEveryBuild) {
    const struct {
        double v;
        double square;
    } cases[] = {
        {-0.60378189023614914, 0.36455257097713728},
        {-0.51030015132755357, 0.26040624444492405},
        {0.90664799488256809, 0.82201058662458126},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(square(c.v), c.square) << c.v;
        // The root of a square rounded once gives the value back: a point on an axis lies at its
        // own distance from the origin.
        EXPECT_EQ(toSpherical(Point3{c.v, 0, 0}).x, std::fabs(c.v)) << c.v;
        EXPECT_EQ(toSpherical(Point3{0, 0, c.v}).x, std::fabs(c.v)) << c.v;
    }
}

}  // namespace
}  // namespace morvane
