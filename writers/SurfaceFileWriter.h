#pragma once

#include <string>

#include "geometry/Point3.h"
#include "grid/HeightGrid.h"

namespace morvane::writers {

// The surface data file of a grid and its light, as the viewer opens it: the light vector on the
// first line, the counts on the second, then one line per grid row. Every real is written in the
// shortest form that reads back to the same double.
std::string surfaceFileText(const grid::HeightGrid& grid, Point3 light);

}  // namespace morvane::writers
