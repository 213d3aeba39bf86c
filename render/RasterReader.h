#pragma once

#include <cstdint>
#include <string>

#include "render/HeightGrid.h"
#include "render/InputFile.h"
#include "render/ReadSettings.h"

namespace morvane::render {

// More cells than this are not read: at a few nanoseconds a cell the read alone would take
// minutes, and no picture of 750 pixels can show them.
constexpr std::int64_t maxRasterCells = std::int64_t{1} << 33;

// Reads one band of a raster through GDAL (GeoTIFF, ESRI ASCII grid and every other raster format
// GDAL reads from a local file). Heights are the band's values with its scale and offset applied;
// cells equal to the band's nodata value, NaN or infinite are void. Rows are read in strips and
// reduced on the way when the raster is too large, so the whole raster is never held.
//
// Formats that only point to other data (VRT, web services) are not opened: an input names one
// local file, and nothing else is read on its behalf.
bool readRaster(InputFile& input, const ReadSettings& settings, HeightGrid& grid, std::string& error);

// Whether GDAL knows the file's format (it may still fail to read it).
bool rasterIdentified(const std::string& name);

}  // namespace morvane::render
