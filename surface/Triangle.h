#pragma once

#include "geometry/Point3.h"

namespace morvane {

// One facet. normal and lightCos are filled by Surface::getTriangle, and by the lighting passes of a
// frame or of a click that moves the vertices; until then they hold 0.
struct Triangle {
    Point3 p0;
    Point3 p1;
    Point3 p2;
    double lightCos = 0;
    Point3 normal;
};

}  // namespace morvane
