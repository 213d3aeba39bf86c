#pragma once

#include <cstdint>
#include <string>

#include "errors/Error.h"

namespace morvane::readers {

// What a raster's header declares, against what its files hold.
struct DeclaredRaster {
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    std::int64_t cellBytes = 0;  // of the band's data type
    std::int64_t blockCols = 0;  // of the band's natural block
    std::int64_t blockRows = 0;
    std::int64_t fileBytes = 0;  // every file GDAL reads for it, together
};

// One block is decoded whole before any of its cells is read: a larger block than this is refused,
// whatever its file says about its compression.
constexpr std::int64_t maxBlockBytes = std::int64_t{256} << 20;

// Real elevation data compresses a few times, tens of times where it is flat or mostly void;
// deflate cannot exceed about 1032 to 1. More declared bytes than this many times the files' size
// are a header that promises cells its file does not hold (a sparse or crafted raster).
constexpr std::int64_t maxCompressionRatio = 1000;

// Up to this many declared bytes a raster is read whatever the ratio: reading them costs little.
constexpr std::int64_t ratioFreeBytes = std::int64_t{64} << 20;

// Refuses, before any cell is decoded, a raster whose one block exceeds the memory budget or whose
// declared cells exceed what its files can hold; the message names the file, the declared size and why.
Error checkRasterBudget(const std::string& name, const DeclaredRaster& raster);

}  // namespace morvane::readers
