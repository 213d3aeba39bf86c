#pragma once

#include <cstdint>

// What the number reader's files share: the characters of a number and of the space between
// numbers, and the exact powers of ten.
namespace morvane::numbers {

inline bool isSpace(int c) {
    // ' ', or one of '\t', '\n', '\v', '\f', '\r', which follow each other in ASCII
    return c == ' ' || static_cast<unsigned>(c - '\t') <= '\r' - '\t';
}

inline bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// Exponents (written, or from the position of the point) stop growing at this magnitude, far
// beyond the double range and beyond any file's length, so no count can overflow.
inline constexpr std::int64_t exponentLimit = 1'000'000'000'000'000;

// Powers of ten that are exact doubles.
inline constexpr double exactTens[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// m x 10^scale for m an exact double and |scale| at most 22: 10^|scale| is an exact double too, so
// the one multiplication or division, rounded once to the nearest, is the correctly rounded value
// itself, the same double any correct reader gives.
inline double exactlyScaled(std::uint64_t m, std::int64_t scale) {
    return scale < 0 ? static_cast<double>(m) / exactTens[-scale] : static_cast<double>(m) * exactTens[scale];
}

// The value of m x 10^scale where one rounding of exactlyScaled gives it: m at most 2^53, and
// |scale| at most 22 once as much of the scale as keeps m exact has moved into it; a zero is a zero
// at any scale. False for any other, which std::from_chars then reads with integer arithmetic alone.
// Every conversion of the reader takes these ways itself rather than leave them to std::from_chars:
// the library's own copy of them is built, in the i686 runtime, for a floating-point unit that
// rounds twice.
inline bool exactDecimal(std::uint64_t m, std::int64_t scale, double& value) {
    constexpr std::uint64_t exactInteger = std::uint64_t{1} << 53;
    if (m == 0) {
        value = 0;
        return true;
    }
    if (m > exactInteger) {
        return false;
    }
    for (; scale > 22 && m <= exactInteger / 10; --scale) {
        m *= 10;
    }
    if (scale < -22 || scale > 22) {
        return false;
    }
    value = exactlyScaled(m, scale);
    return true;
}

}  // namespace morvane::numbers
