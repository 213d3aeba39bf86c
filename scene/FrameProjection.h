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
    Point3 project(Point3 p) const;
};

}  // namespace morvane
