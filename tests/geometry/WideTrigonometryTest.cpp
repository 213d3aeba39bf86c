#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "geometry/WideTrigonometry.h"

// The WebAssembly build's sin, cos, atan2 and sineCosine (geometry/WideTrigonometry.cpp) against
// the same functions worked out in its 113-bit long double and rounded once: equal bit for bit, on
// the angles a frame takes, near the quadrants' and the tables' edges, and where they hand over to
// the long double.
namespace {

extern "C" long double sinl(long double);
extern "C" long double cosl(long double);
extern "C" long double atan2l(long double, long double);

void expectSame(double actual, long double wide, double argument) {
    const double expected = static_cast<double>(wide);
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << argument;
        return;
    }
    EXPECT_EQ(actual, expected) << std::hexfloat << argument;
    EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << std::hexfloat << argument;
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The special arguments include some beyond the reduction's range of 2^20 but short of 2^30, where
// a multiple of pi / 2 would no longer be exact in two doubles.
TEST(WideTrigonometry, SineAndCosineAreTheRoundedWideOnes) {
    const double special[] = {0.0,
                              -0.0,
                              1e-300,
                              -1e-20,
                              0x1p-27,
                              0x1.921fb54442d18p-1,
                              0x1.921fb54442d19p-1,
                              0x1.921fb54442d18p+0,
                              0x1.921fb54442d18p+1,
                              -0x1.2d97c7f3321d2p+2,
                              1e6,
                              0x1p20,
                              -0x1p20 - 1,
                              123456789.0,
                              -0x1.8p29,
                              1e9,
                              1e300,
                              inf,
                              -inf,
                              nan};
    const auto check = [](double x) {
        expectSame(std::sin(x), sinl(x), x);
        expectSame(std::cos(x), cosl(x), x);
        const morvane::SineCosine both = morvane::sineCosine(x);
        expectSame(both.sine, sinl(x), x);
        expectSame(both.cosine, cosl(x), x);
    };
    for (const double x : special) {
        check(x);
    }
    // Either side of the table's midpoints (j + 1/2) / 128, and the doubles nearest multiples of
    // pi / 2, where the reduced argument is tiny and its error bound decides.
    for (int j = 0; j < 103; ++j) {
        const double edge = (j + 0.5) / 128;
        for (const double x : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 1.0)}) {
            check(x);
            check(-x);
        }
    }
    for (int k = 1; k <= 64; ++k) {
        const double near = k * 0x1.921fb54442d18p+0;
        for (const double x : {std::nextafter(near, 0.0), near, std::nextafter(near, 1e9)}) {
            check(x);
            check(-x);
        }
    }
    // A walk across several turns, its steps unrelated to pi.
    std::uint64_t state = 88172645463325252u;
    for (int i = 0; i < 200000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double x = (static_cast<double>(state >> 11) * 0x1p-53 - 0.5) * (i % 4 == 0 ? 1e-3 : 40);
        check(x);
    }
}

TEST(WideTrigonometry, ArcTangentIsTheRoundedWideOne) {
    const double special[][2] = {{0.0, 1.0},      {-0.0, 1.0}, {0.0, -1.0},  {-0.0, -1.0},  {1.0, 0.0},
                                 {-1.0, -0.0},    {1.0, 1.0},  {-1.0, -1.0}, {1e-300, 1.0}, {1.0, 1e-300},
                                 {1e300, 1e-300}, {inf, 1.0},  {1.0, -inf},  {inf, inf},    {nan, 1.0},
                                 {1.0, nan},      {3.0, -4.0}, {-5e-8, -2.0}};
    for (const auto& c : special) {
        expectSame(std::atan2(c[0], c[1]), atan2l(c[0], c[1]), c[0]);
    }
    // Either side of the table's midpoints (k + 1/2) / 64 of the smaller over the larger, in every
    // octant, and the octants' own edges.
    for (int k = 0; k <= 64; ++k) {
        const double edge = (k + 0.5) / 64;
        for (const double t : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 2.0), k / 64.0}) {
            for (const double m : {1.0, -3.5}) {
                for (const double sign : {1.0, -1.0}) {
                    const double n = sign * t * std::fabs(m);
                    expectSame(std::atan2(n, m), atan2l(n, m), n);
                    expectSame(std::atan2(m, n), atan2l(m, n), m);
                }
            }
        }
    }
    std::uint64_t state = 1442695040888963407u;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double y = (static_cast<double>(state >> 11) * 0x1p-53 - 0.5) * (i % 5 == 0 ? 1e-6 : 8);
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double x = (static_cast<double>(state >> 11) * 0x1p-53 - 0.5) * 8;
        expectSame(std::atan2(y, x), atan2l(y, x), y);
    }
}

}  // namespace
