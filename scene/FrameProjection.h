#pragma once

#include <cstdint>

#include "geometry/Point3.h"
#include "geometry/Spherical.h"

namespace morvane {

// The projection of one frame: what depends only on the observer, the screen point and the view
// width (dot(S, S) - dot(S, E), dot(S, E), the observer's spherical triple, half the width) is
// computed once, and project applies the rest of the formula to a point in the same order of
// operations, so its result is bit for bit the one computed from scratch.
struct FrameProjection {
    Point3 observer;
    Point3 screenPoint;
    double dotSE = 0;
    double num = 0;
    Point3 observerSpherical;
    double half = 0;

    FrameProjection(Point3 e, Point3 s, std::int32_t viewWidth);
    Point3 project(Point3 p) const { return fromSpherical(onScreen(p)); }
    // The two halves of project: the spherical triple of where the line from the eye through p
    // meets the screen plane, and the window point of such a triple. A caller with many points
    // may take the first half of several before the second: their library calls do not wait on
    // each other, so the processor overlaps them. Always inline: the frame runs them for every
    // vertex, and a call around each would cost more than a good part of their own work.
    [[gnu::always_inline]] Point3 onScreen(Point3 p) const {
        const Point3 e = observer;
        // Where the line from the eye through p meets the screen plane dot(S, Q) = dot(S, S).
        const double den = dot(screenPoint, p) - dotSE;
        const double t = num / den;
        const Point3 x{t * p.x + (1 - t) * e.x, t * p.y + (1 - t) * e.y, t * p.z + (1 - t) * e.z};
        return toSpherical(x);
    }
    [[gnu::always_inline]] Point3 fromSpherical(Point3 sx) const {
        // Turn the observer's direction onto +z: shift azimuth and elevation by the observer's.
        const Point3 se = observerSpherical;
        const Point3 turned{sx.x, (sx.y + 1.5707963267948966) - se.y, sx.z - se.z};
        const Point3 c = toCartesian(turned);
        return Point3{half + c.x, half - c.y, c.z};
    }
};

}  // namespace morvane
