#pragma once

#include "geometry/Point3.h"

namespace morvane {

// A turn about the y axis by angle a: +z towards +x. y is unchanged.
void rotateAzimuth(double a, Point3& p);
// A turn about the x axis by angle a: +z towards +y. x is unchanged.
void rotateElevation(double a, Point3& p);

}  // namespace morvane
