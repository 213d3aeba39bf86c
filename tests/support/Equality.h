#pragma once

#include <cmath>
#include <sstream>
#include <string>

#include "geometry/Point3.h"

namespace morvane::test {

// Exact equality that holds NaN equal to NaN and tells 0 from -0.
inline bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    return a == b && std::signbit(a) == std::signbit(b);
}

inline bool same(Point3 a, Point3 b) {
    return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

// The double form by a name of its own, for GoogleTest's predicate assertions.
inline constexpr bool (*sameDouble)(double, double) = same;

inline std::string show(Point3 p) {
    std::ostringstream out;
    out.precision(17);
    out << '(' << p.x << ", " << p.y << ", " << p.z << ')';
    return out.str();
}

}  // namespace morvane::test
