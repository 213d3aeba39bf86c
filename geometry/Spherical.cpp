#include "geometry/Spherical.h"

#include <cmath>

namespace morvane {

Point3 toSpherical(Point3 p) {
    // The squares go through pow, as the picture's doubles were defined with it.
    const double r = std::sqrt((std::pow(p.x, 2) + std::pow(p.y, 2)) + std::pow(p.z, 2));
    const double a = std::atan2(p.z, p.x);
    const double e = std::atan2(p.y, std::sqrt(std::pow(p.z, 2) + std::pow(p.x, 2)));
    return Point3{r, a, e};
}

Point3 toCartesian(Point3 s) {
    const double r = s.x;
    const double a = s.y;
    const double e = s.z;
    return Point3{std::cos(e) * (std::cos(a) * r), std::sin(e) * r, std::sin(a) * (std::cos(e) * r)};
}

}  // namespace morvane
