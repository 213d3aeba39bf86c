#pragma once

#include <cmath>

#include "geometry/Point3.h"
#ifdef __EMSCRIPTEN__
#include "geometry/WideTrigonometry.h"
#endif

namespace morvane {

// Spherical coordinates about the model origin, held in a Point3 as (radius, azimuth, elevation):
// the azimuth measured in the x-z plane from +x towards +z, the elevation from that plane towards +y.
// Inline: a frame converts every vertex there and back, and the calls around the library's
// trigonometry were a good part of that.
inline Point3 toSpherical(Point3 p) {
    // The squares are pow(v, 2) of the definition, rounded once (see square).
    const double r = std::sqrt((square(p.x) + square(p.y)) + square(p.z));
#ifdef __EMSCRIPTEN__
    // The same values, both at once (see toCartesian).
    const ArcTangents ae = arcTangents(p.z, p.x, p.y, std::sqrt(square(p.z) + square(p.x)));
    return Point3{r, ae.first, ae.second};
#else
    const double a = std::atan2(p.z, p.x);
    const double e = std::atan2(p.y, std::sqrt(square(p.z) + square(p.x)));
    return Point3{r, a, e};
#endif
}

inline Point3 toCartesian(Point3 s) {
    const double r = s.x;
    const double a = s.y;
    const double e = s.z;
#ifdef __EMSCRIPTEN__
    // The same values, each angle reduced once and both worked out side by side: there the
    // library's sine and cosine are the program's own, correctly rounded, and far dearer than a
    // native one.
    const SineCosines both = sineCosines(a, e);
    const SineCosine ta = both.first;
    const SineCosine te = both.second;
    return Point3{te.cosine * (ta.cosine * r), te.sine * r, ta.sine * (te.cosine * r)};
#else
    return Point3{std::cos(e) * (std::cos(a) * r), std::sin(e) * r, std::sin(a) * (std::cos(e) * r)};
#endif
}

}  // namespace morvane
