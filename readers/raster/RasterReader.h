#pragma once

#include <cstdint>
#include <string>

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "readers/InputFile.h"
#include "readers/ReadSettings.h"

namespace morvane::readers {

// More cells than this are not read: at a few nanoseconds a cell the read alone would take
// minutes, and no picture of 750 pixels can show them.
constexpr std::int64_t maxRasterCells = std::int64_t{1} << 33;

// Reads one band of a raster through GDAL, from the single-file elevation formats: GeoTIFF, ESRI
// ASCII grid, GRASS ASCII grid, Erdas Imagine (.img), USGS ASCII DEM, SRTM .hgt, Golden Software
// grids, gridded XYZ, VTP Binary Terrain and ISG. Heights are the band's values with its scale and
// offset applied; cells equal to the band's nodata value (the file's own or one declared in an
// .aux.xml beside it), cells its mask band (internal or a .msk file) marks invalid, NaN and
// infinite values are void. Rows are read in strips and reduced on the way when the raster is too
// large, so the whole raster is never held. Nothing is written beside the input.
//
// The grid is handed over with its rows from south to north and its columns from west to east,
// whichever way the geotransform says the file runs, so that the terrain is drawn as it lies and
// never mirrored; its ground says the cells' size and units. A rotated or sheared geotransform is
// refused; a raster without one keeps its own order. A multi-band raster read without a band
// asked for says which band it draws.
//
// Formats that point to other data (VRT, MRF, ENVI, PDS, web services) are not opened, and a
// raster that would read a file outside the input's own folder or a GDAL virtual path is refused:
// an input names one local file, and nothing else, least of all a server, is read on its behalf.
Error readRaster(InputFile& input, const ReadSettings& settings, grid::HeightGrid& grid);

// Whether GDAL knows the file's format (it may still fail to read it, or not read it by design).
bool rasterIdentified(const std::string& name);

}  // namespace morvane::readers
