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
// offset applied; cells equal to the band's nodata value, NaN or infinite are void. Rows are read in
// strips and reduced on the way when the raster is too large, so the whole raster is never held.
//
// Formats that point to other data (VRT, MRF, ENVI, PDS, web services) are not opened, and a
// raster that would read a file outside the input's own folder or a GDAL virtual path is refused:
// an input names one local file, and nothing else, least of all a server, is read on its behalf.
Error readRaster(InputFile& input, const ReadSettings& settings, grid::HeightGrid& grid);

// Whether GDAL knows the file's format (it may still fail to read it).
bool rasterIdentified(const std::string& name);

}  // namespace morvane::readers
