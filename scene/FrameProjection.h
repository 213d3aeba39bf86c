#pragma once

#include <cstdint>

#include "geometry/Point3.h"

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
    // each other, so the processor overlaps them.
    Point3 onScreen(Point3 p) const;
    Point3 fromSpherical(Point3 sx) const;
};

}  // namespace morvane
