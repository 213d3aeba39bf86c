#include "platform/rasterizer/ExactProducts.h"

#include <algorithm>

namespace morvane::platform {

namespace {

// The quotient of the magnitude by divisor, rounded down, clamped to saturation; exact says
// whether nothing remained.
std::uint64_t divideMagnitude(const Magnitude& p, std::uint64_t divisor, bool& exact) {
    if (p.hi >= divisor) {
        exact = true;
        return static_cast<std::uint64_t>(saturation);
    }
    // Long division of the 128-bit magnitude; the remainder stays below the divisor.
    std::uint64_t quotient = 0;
    std::uint64_t remainder = p.hi;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((p.lo >> bit) & 1u);
        quotient <<= 1;
        if (carry || remainder >= divisor) {
            remainder -= divisor;
            quotient |= 1u;
        }
    }
    exact = remainder == 0;
    return std::min(quotient, static_cast<std::uint64_t>(saturation));
}

}  // namespace

std::int64_t divideProduct(std::int64_t a, std::int64_t b, std::int64_t d, bool ceiling) {
    const bool negative = (a < 0) != (b < 0);
    bool exact = true;
    const auto q = static_cast<std::int64_t>(
        divideMagnitude(multiply(absolute(a), absolute(b)), static_cast<std::uint64_t>(d), exact));
    // Rounding a magnitude up or down, depending on the sign and the direction asked for.
    const bool roundUp = !exact && (negative != ceiling);
    const std::int64_t magnitude = roundUp ? q + 1 : q;
    return negative ? -magnitude : magnitude;
}

}  // namespace morvane::platform
