#include "geometry/Spherical.h"

#include <cmath>

namespace morvane {

Point3 toSpherical(Point3 p) {
    // The squares are pow(v, 2) of the definition, rounded once (see square).
    const double r = std::sqrt((square(p.x) + square(p.y)) + square(p.z));
    const double a = std::atan2(p.z, p.x);
    const double e = std::atan2(p.y, std::sqrt(square(p.z) + square(p.x)));
    return Point3{r, a, e};
}

Point3 toCartesian(Point3 s) {
    const double r = s.x;
    const double a = s.y;
    const double e = s.z;
    return Point3{std::cos(e) * (std::cos(a) * r), std::sin(e) * r, std::sin(a) * (std::cos(e) * r)};
}

}  // namespace morvane
