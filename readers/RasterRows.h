#pragma once

#include <gdal.h>

#include "readers/GdalLibrary.h"

namespace morvane::readers {

// Whether the band's driver finds a row only by reading every row before it, as the text grids'
// drivers (ESRI and GRASS ASCII grids, ISG) do: a row after one that fails can never be found,
// and GDAL, asked for one, tries every row before it that it has not found, each of those the
// same way, so that each row further costs twice the one before.
bool rowsFoundInOrder(const GdalLibrary& gdal, GDALRasterBandH band);

}  // namespace morvane::readers
