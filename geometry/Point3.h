#pragma once

namespace morvane {

// A point or a direction in model space.
struct Point3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

// v squared, rounded once: the exact meaning of pow(v, 2), and what the optimising builds make of
// that call. glibc's pow itself, which unoptimised builds call, is an ulp off for about one v in
// a thousand, so a Debug build would paint other last bits than a release build.
inline double square(double v) {
    return v * v;
}

// Summed as (a.x*b.x + a.y*b.y) + a.z*b.z, in that order.
inline double dot(Point3 a, Point3 b) {
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

}  // namespace morvane
