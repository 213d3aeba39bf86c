#pragma once

#include <cstdint>

namespace morvane {

// The one double-to-integer conversion of the system (pixel coordinates, the green shade):
// truncation toward zero into 64 bits, of which the low 32 bits are the result. NaN, infinities
// and values outside the 64-bit range give 0. Never a bare cast, which would be undefined there.
std::int32_t toInt(double v);

}  // namespace morvane
