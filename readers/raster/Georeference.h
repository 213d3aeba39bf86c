#pragma once

#include <cstdint>
#include <string>

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "readers/raster/GdalLibrary.h"

// Where a raster lies: the order its rows and columns are handed over in, and its cells' size on
// the ground.
namespace morvane::readers {

// The order the rows and columns are handed over in: the one that draws the terrain as it lies.
// The model's grid runs from south to north along its columns and from west to east along its
// rows (as x east and y north in a plot of the heights); a raster with a geotransform is turned to
// that order, whatever the signs of its pixel width and height. One without keeps its own order,
// which is the same as a geotransform of positive pixel width and height.
struct Orientation {
    bool reverseRows = false;
    bool reverseCols = false;
};

// The geotransform's six terms, when the raster has one.
struct Georeference {
    bool present = false;
    double transform[6] = {0, 1, 0, 0, 0, 1};
};

// The order of a raster with that geotransform; a rotated or sheared one is refused.
Error orientationOf(const std::string& name, const Georeference& georeference, Orientation& orientation);

// Where the cells lie on the ground, as the geotransform and the coordinate system say.
grid::GroundCells groundOf(const GdalLibrary& gdal, void* dataset, GDALRasterBandH band,
                           const Georeference& georeference, std::int64_t rows, const grid::HeightGrid& grid);

}  // namespace morvane::readers
