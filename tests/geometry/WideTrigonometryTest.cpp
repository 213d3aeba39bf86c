#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

// The WebAssembly build's sin, cos and atan2 (geometry/WideTrigonometry.cpp) against the same
// functions worked out in its 113-bit long double and rounded once: equal bit for bit, on the
// angles a frame takes, near the quadrants' edges, and where they hand over to the long double.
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
                              1e300,
                              inf,
                              -inf,
                              nan};
    for (const double x : special) {
        expectSame(std::sin(x), sinl(x), x);
        expectSame(std::cos(x), cosl(x), x);
    }
    // A walk across several turns, its steps unrelated to pi.
    std::uint64_t state = 88172645463325252u;
    for (int i = 0; i < 200000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double x = (static_cast<double>(state >> 11) * 0x1p-53 - 0.5) * (i % 4 == 0 ? 1e-3 : 40);
        expectSame(std::sin(x), sinl(x), x);
        expectSame(std::cos(x), cosl(x), x);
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
