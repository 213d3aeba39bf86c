#include "readers/raster/RasterBudget.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "geometry/Conversion.h"

namespace morvane::readers {

namespace {

std::string megabytes(std::int64_t bytes) {
    return std::to_string((bytes + (std::int64_t{1} << 20) - 1) >> 20) + " MB";
}

}  // namespace

Error checkRasterBudget(const std::string& name, const DeclaredRaster& raster) {
    // Each factor is at most 2^31 (GDAL's sizes are ints) and the cells at most 2^33 beforehand, so
    // no product here overflows.
    const std::int64_t blockBytes = raster.blockCols * raster.blockRows * raster.cellBytes;
    if (blockBytes > maxBlockBytes) {
        return Error(name + ": refused: one block of the raster is " + std::to_string(raster.blockCols) +
                     " x " + std::to_string(raster.blockRows) + " cells, " + megabytes(blockBytes) +
                     " decoded, more than the " + megabytes(maxBlockBytes) + " a block may take");
    }
    // Text holds no more numbers than its bytes allow, whatever its header says: reading a grid that
    // promises more rows than its text has costs GDAL time in the square of the rows it lacks.
    if (raster.cellsAsText && raster.rows * raster.cols > (raster.fileBytes + 1) / minTextCellBytes) {
        return Error(name + ": refused: the grid declares " + std::to_string(raster.rows) + " x " +
                     std::to_string(raster.cols) + " cells, but its " + std::to_string(raster.fileBytes) +
                     " bytes of text hold at most " +
                     std::to_string((raster.fileBytes + 1) / minTextCellBytes) + " numbers");
    }
    // Counted, the words tell exactly: blanks pad a file past the bytes' bound as easily, and GDAL
    // then reads each missing row again from the last it found.
    if (raster.cellsAsText && raster.numbers >= 0 && raster.rows * raster.cols > raster.numbers) {
        return Error(name + ": refused: the grid declares " + std::to_string(raster.rows) + " x " +
                     std::to_string(raster.cols) + " cells, but its text holds only " +
                     std::to_string(raster.numbers) + " numbers, its header's with them");
    }
    const std::int64_t declaredBytes = raster.rows * raster.cols * raster.cellBytes;
    if (declaredBytes > ratioFreeBytes && declaredBytes / maxCompressionRatio > raster.fileBytes) {
        return Error(name + ": refused: the raster declares " + std::to_string(raster.rows) + " x " +
                     std::to_string(raster.cols) + " cells, " + megabytes(declaredBytes) + ", in " +
                     std::to_string(raster.fileBytes) + " bytes of file: more than " +
                     std::to_string(maxCompressionRatio) +
                     " times its size, which no elevation data compresses to");
    }
    return Error{};
}

std::int64_t wordsInFile(int fd, std::int64_t enough) {
    std::array<char, 1 << 16> chunk;
    std::int64_t words = 0;
    bool inWord = false;
    off_t offset = 0;
    ssize_t got = 0;
    while (words < enough && (got = pread(fd, chunk.data(), chunk.size(), offset)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            const char c = chunk[static_cast<std::size_t>(i)];
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
            words += !blank && !inWord ? 1 : 0;
            inWord = !blank;
        }
        offset += got;
    }
    return words;
}

double fullReadSeconds(const DeclaredRaster& raster) {
    return static_cast<double>(raster.fileBytes) * secondsPerFileByte +
           static_cast<double>(raster.rows) * static_cast<double>(raster.cols) * secondsPerCell;
}

std::string slowReadNote(const std::string& name, const DeclaredRaster& raster) {
    const double seconds = fullReadSeconds(raster);
    if (!(seconds > slowReadSeconds)) {
        return "";
    }
    return name + ": reading all " + std::to_string(raster.rows) + " x " + std::to_string(raster.cols) +
           " cells takes about " + std::to_string(toInt(std::ceil(seconds))) +
           " s (overviews, made once with gdaladdo, let --max-grid read less)";
}

std::int64_t unpackBudget(std::int64_t packedBytes, std::int64_t points) {
    // Both factors are bounded (a file's size, the grid's points), far from overflowing.
    const std::int64_t byRatio = std::max(ratioFreeBytes, packedBytes * maxCompressionRatio);
    const std::int64_t byGrid = std::max(ratioFreeBytes, points * unpackedBytesPerPoint);
    return std::min(byRatio, byGrid);
}

}  // namespace morvane::readers
