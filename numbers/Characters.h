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

}  // namespace morvane::numbers
