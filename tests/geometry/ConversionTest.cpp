/*
 * Checks toInt on a table of doubles, one parameterised test per row. The expected rule has two
 * stages: the value is cut toward zero to a 64-bit integer, then its low 32 bits are read as a
 * signed number. NaN, the infinities and values outside the 64-bit range give 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include "geometry/Conversion.h"

namespace morvane {
namespace {

struct ConversionCase {
    const char* what;
    double value;
    std::int32_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConversionCase.
void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.what;
}

class ToInt : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ToInt, TruncatesTowardZeroAndKeepsTheLow32Bits) {
    EXPECT_EQ(toInt(GetParam().value), GetParam().expected) << GetParam().what;
}

// Powers of two are exact as doubles. Neighbouring doubles lie 1024 apart just below 2^63 and 2048
// apart just above it, hence the offsets in the cases.
const double two63 = std::ldexp(1.0, 63);
const double two32 = std::ldexp(1.0, 32);
const double two31 = std::ldexp(1.0, 31);

// 2^63 - 1024 has the low bits 0xFFFFFC00, which read as -1024. The smallest int is written
// -2147483647 - 1 because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(Cases, ToInt,
                         ::testing::Values(
                             // Pixel coordinates and shades as they occur.
                             ConversionCase{"a window coordinate", 392.857, 392},
                             ConversionCase{"just left of the window: toward zero, not down", -0.9, 0},
                             ConversionCase{"negative, toward zero", -1.5, -1},
                             ConversionCase{"not rounded", 127.5, 127},
                             ConversionCase{"negative zero", -0.0, 0},
                             // Not a number and the infinities.
                             ConversionCase{"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
                             ConversionCase{"+inf", std::numeric_limits<double>::infinity(), 0},
                             ConversionCase{"-inf", -std::numeric_limits<double>::infinity(), 0},
                             // The 64-bit range: [-2^63, 2^63).
                             ConversionCase{"2^63 is out of range", two63, 0},
                             ConversionCase{"the largest double below 2^63 is in range", two63 - 1024, -1024},
                             ConversionCase{"-2^63 is in range (its low bits are 0)", -two63, 0},
                             ConversionCase{"-2^63 - 2^11 is out of range", -two63 - 2048, 0},
                             ConversionCase{"-2^63 + 2^11 is in range", -two63 + 2048, 2048},
                             // Beyond 32 bits only the low 32 bits count, read as two's complement.
                             ConversionCase{"2^32 + 5", two32 + 5, 5},
                             ConversionCase{"-2^31 - 1 wraps to the largest int", -two31 - 1, 2147483647},
                             ConversionCase{"-2^31 fits", -two31, -2147483647 - 1},
                             ConversionCase{"2^31 wraps to the smallest int", two31, -2147483647 - 1},
                             ConversionCase{"2^32 - 0.5 truncates then wraps", two32 - 0.5, -1}));

}  // namespace
}  // namespace morvane
