#pragma once

#include <cstdint>

// Exact integer arithmetic on the products of two int64 values, for the edges of triangles whose
// corners lie far apart: such products need up to 126 bits, and the 32-bit targets have no 128-bit
// integer type, so the magnitudes are carried in two 64-bit words of our own.
namespace morvane::platform {

// Quotients beyond this are far outside any frame; they are clamped so sums stay in 64 bits.
constexpr std::int64_t saturation = std::int64_t{1} << 62;

// An unsigned 128-bit magnitude.
struct Magnitude {
    std::uint64_t hi;
    std::uint64_t lo;
};

inline std::uint64_t absolute(std::int64_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

inline Magnitude multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu;
    const std::uint64_t a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFu;
    const std::uint64_t b1 = b >> 32;
    const std::uint64_t low = a0 * b0;
    const std::uint64_t cross1 = a1 * b0;
    const std::uint64_t cross2 = a0 * b1;
    const std::uint64_t middle = (low >> 32) + (cross1 & 0xFFFFFFFFu) + (cross2 & 0xFFFFFFFFu);
    return {a1 * b1 + (cross1 >> 32) + (cross2 >> 32) + (middle >> 32), (middle << 32) | (low & 0xFFFFFFFFu)};
}

inline int signOfProduct(std::int64_t a, std::int64_t b) {
    return (a == 0 || b == 0) ? 0 : ((a < 0) != (b < 0) ? -1 : 1);
}

// The sign of a*b - c*d, exactly: -1, 0 or 1. Inline: every triangle asks it once.
inline int compareProducts(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    const int s1 = signOfProduct(a, b);
    const int s2 = signOfProduct(c, d);
    if (s1 != s2) {
        return s1 > s2 ? 1 : -1;
    }
    if (s1 == 0) {
        return 0;
    }
    const Magnitude m1 = multiply(absolute(a), absolute(b));
    const Magnitude m2 = multiply(absolute(c), absolute(d));
    const int order =
        m1.hi != m2.hi ? (m1.hi > m2.hi ? 1 : -1) : (m1.lo != m2.lo ? (m1.lo > m2.lo ? 1 : -1) : 0);
    return s1 * order;
}

// floor(a*b / d), or the ceiling when asked, for d > 0, exactly, clamped to +-saturation.
std::int64_t divideProduct(std::int64_t a, std::int64_t b, std::int64_t d, bool ceiling);

// floor(a / b) for b > 0.
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace morvane::platform
