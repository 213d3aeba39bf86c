#pragma once

#include <cstdint>

namespace morvane {

// The one double-to-integer conversion of the system (pixel coordinates, the green shade):
// truncation toward zero into 64 bits, of which the low 32 bits are the result. NaN, infinities
// and values outside the 64-bit range give 0. Never a bare cast, which would be undefined there.
// Inline: every frame converts two coordinates of every vertex.
inline std::int32_t toInt(double v) {
    // The 64-bit range is [-2^63, 2^63); both bounds are exact doubles. NaN fails both tests.
    constexpr double lowest = -9223372036854775808.0;
    constexpr double beyond = 9223372036854775808.0;
    if (!(v >= lowest && v < beyond)) {
        return 0;
    }
    // In range, the truncating conversion is defined; the unsigned step keeps the low 32 bits
    // modulo 2^32, and the conversion to a signed type reads them as two's complement (defined
    // since C++20, and what std::bit_cast would give, which emscripten's C++ library lacks).
    const auto wide = static_cast<std::int64_t>(v);
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide));
    return static_cast<std::int32_t>(low);
}

}  // namespace morvane
