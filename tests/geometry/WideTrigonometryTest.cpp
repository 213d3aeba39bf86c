#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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
    // Alone, and in either lane of a pair beside an argument of the fast way.
    const auto check = [](double x) {
        expectSame(std::sin(x), sinl(x), x);
        expectSame(std::cos(x), cosl(x), x);
        const morvane::SineCosine both = morvane::sineCosine(x);
        expectSame(both.sine, sinl(x), x);
        expectSame(both.cosine, cosl(x), x);
        const morvane::SineCosines pair = morvane::sineCosines(x, 1.25);
        expectSame(pair.first.sine, sinl(x), x);
        expectSame(pair.first.cosine, cosl(x), x);
        expectSame(pair.second.sine, sinl(1.25), x);
        const morvane::SineCosines swapped = morvane::sineCosines(-2.5, x);
        expectSame(swapped.first.cosine, cosl(-2.5), x);
        expectSame(swapped.second.sine, sinl(x), x);
        expectSame(swapped.second.cosine, cosl(x), x);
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
        const morvane::ArcTangents pair = morvane::arcTangents(c[0], c[1], 0.5, -2.0);
        expectSame(pair.first, atan2l(c[0], c[1]), c[0]);
        expectSame(pair.second, atan2l(0.5, -2.0), c[0]);
        expectSame(morvane::arcTangents(3.0, 1.0, c[0], c[1]).second, atan2l(c[0], c[1]), c[0]);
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

namespace {

// A fixed stream of doubles in [0, 1), for sweeps that are the same on every run.
class Stream {
public:
    explicit Stream(std::uint64_t seed) : state(seed) {}
    double next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) * 0x1p-53;
    }

private:
    std::uint64_t state;
};

// The sweeps' comparisons: the first few differences each reported, the rest only counted.
class Differences {
public:
    void compare(double actual, long double wide, const char* what, double a, double b = 0) {
        const double expected = static_cast<double>(wide);
        const bool same = std::isnan(expected)
                              ? std::isnan(actual)
                              : actual == expected && std::signbit(actual) == std::signbit(expected);
        if (!same && ++count <= 10) {
            ADD_FAILURE() << what << " of " << std::hexfloat << a << ", " << b << ": " << actual << ", not "
                          << expected;
        }
    }
    int count = 0;
};

constexpr long double halfPi = 1.570796326794896619231321691639751442L;

// The sine and cosine sweep's arguments: a frame's azimuths (about pi / 2) and elevations, several
// turns, tiny ones, the doubles nearest multiples of pi / 2 up to the reduced range and either side
// of them, and the fast way's edges; half of each negated.
std::vector<double> angleSweep() {
    std::vector<double> x;
    Stream u(2463534242u);
    for (int i = 0; i < 600000; ++i) {
        x.push_back(1.5707963267948966 + (u.next() - 0.5) * 0.7);
        x.push_back((u.next() - 0.5) * 0.7);
    }
    for (int i = 0; i < 300000; ++i) {
        x.push_back((u.next() - 0.5) * 80);
        x.push_back(std::ldexp(1 + u.next(), -20 - static_cast<int>(u.next() * 30)));
    }
    const auto around = [&x](double c, int ulps) {
        double below = c;
        double above = c;
        x.push_back(c);
        for (int i = 0; i < ulps; ++i) {
            below = std::nextafter(below, -inf);
            above = std::nextafter(above, inf);
            x.push_back(below);
            x.push_back(above);
        }
    };
    for (std::int64_t k = 1; k < (1 << 20); k += k < 60000 ? 1 : 37) {
        around(static_cast<double>(static_cast<long double>(k) * halfPi), 2);
    }
    for (const double edge : {0x1.921fb54442d18p-1, 0x1p20, 0x1p-500, 0x1p-1022, 0x1p-1074}) {
        around(edge, 8);
    }
    for (std::size_t i = 0; i < x.size(); i += 2) {
        x[i] = -x[i];
    }
    return x;
}

// Every value of the sweep alone, as sineCosine, and in the pairs of neighbours: 2.2 million
// arguments, a few thousand of which the fast way leaves to the long double.
TEST(WideTrigonometry, SineAndCosineSweepIsTheRoundedWideOnes) {
    const std::vector<double> x = angleSweep();
    Differences d;
    for (std::size_t i = 0; i + 1 < x.size() && d.count <= 10; i += 2) {
        const long double s[] = {sinl(x[i]), sinl(x[i + 1])};
        const long double c[] = {cosl(x[i]), cosl(x[i + 1])};
        const morvane::SineCosines pair = morvane::sineCosines(x[i], x[i + 1]);
        d.compare(pair.first.sine, s[0], "sineCosines' first sine", x[i], x[i + 1]);
        d.compare(pair.first.cosine, c[0], "sineCosines' first cosine", x[i], x[i + 1]);
        d.compare(pair.second.sine, s[1], "sineCosines' second sine", x[i], x[i + 1]);
        d.compare(pair.second.cosine, c[1], "sineCosines' second cosine", x[i], x[i + 1]);
        for (int j = 0; j < 2; ++j) {
            const morvane::SineCosine both = morvane::sineCosine(x[i + j]);
            d.compare(both.sine, s[j], "sineCosine's sine", x[i + j]);
            d.compare(both.cosine, c[j], "sineCosine's cosine", x[i + j]);
            d.compare(std::sin(x[i + j]), s[j], "sin", x[i + j]);
            d.compare(std::cos(x[i + j]), c[j], "cos", x[i + j]);
        }
    }
    EXPECT_EQ(d.count, 0);
}

// A frame's two atan2 (the screen plane's z and x; y and the horizontal length), angles of every
// octant, quotients either side of the octants' edges, magnitudes across the fast way's range and
// beyond it, and the special values against each other: 1.3 million pairs, alone and in pairs.
TEST(WideTrigonometry, ArcTangentSweepIsTheRoundedWideOne) {
    std::vector<double> y;
    std::vector<double> x;
    Stream u(88675123u);
    for (int i = 0; i < 300000; ++i) {
        y.insert(y.end(), {4600 + (u.next() - 0.5) * 400, (u.next() - 0.5) * 1600});
        x.insert(x.end(), {(u.next() - 0.5) * 1600, 4600 + u.next() * 200});
        y.insert(y.end(),
                 {(u.next() - 0.5) * 8, std::ldexp(1 + u.next(), static_cast<int>(u.next() * 940) - 470)});
        x.insert(x.end(),
                 {(u.next() - 0.5) * 8, -std::ldexp(1 + u.next(), static_cast<int>(u.next() * 940) - 470)});
    }
    for (int i = 0; i < 100000; ++i) {
        const double m = (u.next() - 0.5) * 100;
        y.push_back(m * (1 + (u.next() - 0.5) * 0x1p-40));
        x.push_back(i % 2 == 0 ? m : -m);
    }
    const double special[] = {
        0.0, -0.0, inf, -inf, nan, 0x1p-450, -0x1p450, 0x1p-1074, 1.0, -3.0, 0x1.fffffffffffffp1023};
    for (const double a : special) {
        for (const double b : special) {
            y.push_back(a);
            x.push_back(b);
        }
    }
    Differences d;
    for (std::size_t i = 0; i + 1 < x.size() && d.count <= 10; i += 2) {
        const long double wide[] = {atan2l(y[i], x[i]), atan2l(y[i + 1], x[i + 1])};
        const morvane::ArcTangents pair = morvane::arcTangents(y[i], x[i], y[i + 1], x[i + 1]);
        d.compare(pair.first, wide[0], "arcTangents' first", y[i], x[i]);
        d.compare(pair.second, wide[1], "arcTangents' second", y[i + 1], x[i + 1]);
        d.compare(std::atan2(y[i], x[i]), wide[0], "atan2", y[i], x[i]);
        d.compare(std::atan2(y[i + 1], x[i + 1]), wide[1], "atan2", y[i + 1], x[i + 1]);
    }
    EXPECT_EQ(d.count, 0);
}

}  // namespace
