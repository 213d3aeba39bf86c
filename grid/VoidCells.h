#pragma once

#include <cstdint>
#include <vector>

#include "errors/Error.h"
#include "grid/HeightGrid.h"

namespace morvane::grid {

// The rule for cells without a height (a raster's nodata value, NaN, an infinity, an empty CSV
// field): the model has no holes, so each such cell takes the lowest valid height of the grid and
// the voids lie flat at the floor of the surface, where no triangle can turn black or NaN. The
// cells filled are kept in grid.voids. A grid with no valid height at all is an error.
Error fillVoidCells(HeightGrid& grid);

// How many cells of the grid are without data.
std::int64_t voidCount(const HeightGrid& grid);

// For every triangle of the grid's model, row by row of the triangle grid (row 2i the upper
// triangles of cell row i, corners (i, j), (i, j + 1), (i + 1, j); row 2i + 1 the lower ones,
// (i, j + 1), (i + 1, j + 1), (i + 1, j)), 1 where a corner is a void cell; empty when the grid
// has no void.
std::vector<std::uint8_t> voidTriangles(const HeightGrid& grid);

}  // namespace morvane::grid
