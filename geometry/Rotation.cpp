#include "geometry/Rotation.h"

#include <cmath>

namespace morvane {

// Both new components come from the old values.
void rotateAzimuth(double a, Point3& p) {
    const double x = std::cos(a) * p.x + std::sin(a) * p.z;
    const double z = -std::sin(a) * p.x + std::cos(a) * p.z;
    p.x = x;
    p.z = z;
}

void rotateElevation(double a, Point3& p) {
    const double y = std::cos(a) * p.y + std::sin(a) * p.z;
    const double z = -std::sin(a) * p.y + std::cos(a) * p.z;
    p.y = y;
    p.z = z;
}

}  // namespace morvane
