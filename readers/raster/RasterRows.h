#pragma once

#include <gdal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "errors/Error.h"
#include "readers/raster/GdalLibrary.h"

namespace morvane::readers {

// Bytes of one strip of rows read at a time.
constexpr std::int64_t stripBytes = std::int64_t{16} << 20;

// Reads cells of the band as doubles and, with a mask, the mask's bytes for them (cells the mask
// marks 0 become NaN).
struct BandReader {
    const GdalLibrary& gdal;
    GDALRasterBandH band;
    GDALRasterBandH mask;
    bool rowsInOrder = false;  // see rowsFoundInOrder

    bool read(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t n, double* values,
              std::vector<unsigned char>& maskBytes) const;
};

// Whether the band's driver finds a row only by reading every row before it, as the text grids'
// drivers (ESRI and GRASS ASCII grids, ISG) do: a row after one that fails can never be found,
// and GDAL, asked for one, tries every row before it that it has not found, each of those the
// same way, so that each row further costs twice the one before.
bool rowsFoundInOrder(const GdalLibrary& gdal, GDALRasterBandH band);

// The rows of the strip [from, to) that cannot be read, as a message names them ("row 3 of 9",
// "rows 3 to 9 of 9"), GDAL's reason in `reason`; "a strip of rows" when each row alone reads.
// `buffer` holds partCols cells at least.
std::string unreadRows(const BandReader& reader, std::int64_t from, std::int64_t to, std::int64_t rows,
                       std::int64_t cols, std::int64_t partCols, double* buffer, std::string& reason);

// A text grid read from its last strip first: its rows before `end` found first, from its first.
Error findRowsBefore(const GdalLibrary& gdal, GDALRasterBandH band, const std::string& name,
                     std::int64_t end);

}  // namespace morvane::readers
