#pragma once

namespace morvane {

// A point or a direction in model space.
struct Point3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

// Summed as (a.x*b.x + a.y*b.y) + a.z*b.z, in that order.
inline double dot(Point3 a, Point3 b) {
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

}  // namespace morvane
