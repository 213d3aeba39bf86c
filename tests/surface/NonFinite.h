#pragma once

// The heights and lengths that are no numbers, as several of the surface tests feed them in.
#include <limits>

namespace morvane {

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

}  // namespace morvane
