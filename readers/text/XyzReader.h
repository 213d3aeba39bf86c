#pragma once

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "readers/InputFile.h"
#include "readers/ReadSettings.h"

namespace morvane::readers {

// Reads gridded XYZ: one point per line, its x, y and z separated as in matrix text (blanks, tabs,
// commas or semicolons), after an optional header line of names. The points lie on a regular grid
// (every x a whole number of steps from the smallest, every y too) in any order; a grid point
// without a line is a void cell, two lines for one point are an error that names the second.
//
// The grid is handed over in the order the raster reader gives a raster in, so that it is drawn as
// its terrain lies (y north, x east): its first row the smallest y, each row from the smallest x. The points
// are held while the file is read, then given to the reduction row by row, so memory is the points and the
// reduced grid, never the whole grid.
Error readXyz(InputFile& input, const ReadSettings& settings, grid::HeightGrid& grid);

}  // namespace morvane::readers
