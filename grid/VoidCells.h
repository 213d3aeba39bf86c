#pragma once

#include "errors/Error.h"
#include "grid/HeightGrid.h"

namespace morvane::grid {

// The rule for cells without a height (a raster's nodata value, NaN, an infinity, an empty CSV
// field): the model has no holes, so each such cell takes the lowest valid height of the grid and
// the voids lie flat at the floor of the surface, where no triangle can turn black or NaN. A grid
// with no valid height at all is an error.
Error fillVoidCells(HeightGrid& grid);

}  // namespace morvane::grid
