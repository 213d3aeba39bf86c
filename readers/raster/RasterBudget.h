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
    bool cellsAsText = false;    // each cell is a number written out (an ASCII grid)
    bool cellsAsWords = false;   // and each between blanks (not in the fixed fields of a USGS DEM)
    std::int64_t numbers = -1;   // of an ASCII grid, the words of its text counted up to its
                                 // cells (the header's among them); -1 when not counted
};

// A cell written as text takes a digit and a separator at least.
constexpr std::int64_t minTextCellBytes = 2;

// One block is decoded whole before any of its cells is read: a larger block than this is refused,
// whatever its file says about its compression.
constexpr std::int64_t maxBlockBytes = std::int64_t{256} << 20;

// Real elevation data compresses a few times, tens of times where it is flat or mostly void;
// deflate cannot exceed about 1032 to 1. More declared bytes than this many times the files' size
// are a header that promises cells its file does not hold (a sparse or crafted raster).
constexpr std::int64_t maxCompressionRatio = 1000;

// Up to this many declared bytes a raster is read whatever the ratio: reading them costs little.
constexpr std::int64_t ratioFreeBytes = std::int64_t{64} << 20;

// The words (runs of characters between blanks) of the file open as `fd`, counted from its start
// until `enough` are found or the file ends: an ASCII grid needs a word for each cell.
std::int64_t wordsInFile(int fd, std::int64_t enough);

// Refuses, before any cell is decoded, a raster whose one block exceeds the memory budget or whose
// declared cells exceed what its files can hold; the message names the file, the declared size and why.
Error checkRasterBudget(const std::string& name, const DeclaredRaster& raster);

// Conservative costs of a read that decodes every cell: a byte of the files inflated or decoded,
// and a cell turned into a height and reduced.
constexpr double secondsPerFileByte = 10e-9;
constexpr double secondsPerCell = 10e-9;

// A read expected to take longer than this is said before it starts.
constexpr double slowReadSeconds = 10;

// About how long reading every cell of the raster takes, in seconds.
double fullReadSeconds(const DeclaredRaster& raster);

// The note said before a read of every cell that takes longer than slowReadSeconds ("NAME:
// reading 92000 x 92000 cells takes about 90 s ..."), or empty when it is quick.
std::string slowReadNote(const std::string& name, const DeclaredRaster& raster);

// Unpacked, a compressed container holds at most this many bytes per grid point that may be
// drawn: cells of 8 bytes, in blocks of up to 16 x 16 cells for each point.
constexpr std::int64_t unpackedBytesPerPoint = 8 * 16 * 16;

// How many bytes a compressed container of `packedBytes` is unpacked to at most, for a grid of at
// most `points` points: no more than the grid can use, nor more than maxCompressionRatio times
// its size, and always ratioFreeBytes.
std::int64_t unpackBudget(std::int64_t packedBytes, std::int64_t points);

}  // namespace morvane::readers
