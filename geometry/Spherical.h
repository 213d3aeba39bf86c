#pragma once

#include "geometry/Point3.h"

namespace morvane {

// Spherical coordinates about the model origin, held in a Point3 as (radius, azimuth, elevation):
// the azimuth measured in the x-z plane from +x towards +z, the elevation from that plane towards +y.
Point3 toSpherical(Point3 p);
Point3 toCartesian(Point3 s);

}  // namespace morvane
