#pragma once

// pi/4 as the angles' sums reach it, bit for bit: the value both the demonstration and the
// operations tests compare with.
namespace morvane {

inline constexpr double quarterPi = 0.7853981633974483;

}  // namespace morvane
