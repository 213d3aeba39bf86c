#include "readers/raster/RasterRows.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace morvane::readers {

bool BandReader::read(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t n, double* values,
                      std::vector<unsigned char>& maskBytes) const {
    gdal.CPLErrorReset();
    if (gdal.GDALRasterIO(band, GF_Read, static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                          static_cast<int>(n), values, static_cast<int>(width), static_cast<int>(n),
                          GDT_Float64, 0, 0) != CE_None) {
        return false;
    }
    if (mask == nullptr) {
        return true;
    }
    maskBytes.resize(static_cast<std::size_t>(width * n));
    if (gdal.GDALRasterIO(mask, GF_Read, static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                          static_cast<int>(n), maskBytes.data(), static_cast<int>(width), static_cast<int>(n),
                          GDT_Byte, 0, 0) != CE_None) {
        return false;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t k = 0; k < maskBytes.size(); ++k) {
        if (maskBytes[k] == 0) {
            values[k] = nan;
        }
    }
    return true;
}

bool rowsFoundInOrder(const GdalLibrary& gdal, GDALRasterBandH band) {
    GDALDatasetH dataset = gdal.GDALGetBandDataset(band);
    GDALDriverH driver = dataset != nullptr ? gdal.GDALGetDatasetDriver(dataset) : nullptr;
    if (driver == nullptr) {
        return false;
    }
    const std::string_view name = gdal.GDALGetDriverShortName(driver);
    return name == "AAIGrid" || name == "GRASSASCIIGrid" || name == "ISG";
}

// The rows that cannot be read, counted from 1 in the file's order: the first of the strip
// [from, to) that fails alone, to the last of the run of failing rows after it. The rows before
// the strip have been read already, and the run is followed for a bounded number of rows: a
// failing block is decoded again for each row tried alone, so a tiny file that declares
// thousands of rows must not cost a decode for every one of them. A text grid's rows are tried
// from its first, each once (those before the strip are found already, and one before it may be
// the one that fails), and every row after the first that fails is unread: none of them can be
// found, and each try would cost twice the one before.
std::string unreadRows(const BandReader& reader, std::int64_t from, std::int64_t to, std::int64_t rows,
                       std::int64_t cols, std::int64_t partCols, double* buffer, std::string& reason) {
    constexpr std::int64_t maxRunFollowed = 256;
    std::vector<unsigned char> maskBytes;
    const auto rowReads = [&](std::int64_t y) {
        for (std::int64_t x = 0; x < cols; x += partCols) {
            if (!reader.read(x, y, std::min(partCols, cols - x), 1, buffer, maskBytes)) {
                return false;
            }
        }
        return true;
    };
    std::int64_t first = reader.rowsInOrder ? 0 : from;
    while (first < to && rowReads(first)) {
        ++first;
    }
    if (first == to) {
        return "a strip of rows";  // each row alone reads: the strip failed as a whole
    }
    reason = gdalReason(reader.gdal);
    std::int64_t last = reader.rowsInOrder ? rows - 1 : first;
    while (last + 1 < rows && last - first < maxRunFollowed && !rowReads(last + 1)) {
        ++last;
    }
    if (first == last) {
        return "row " + std::to_string(first + 1) + " of " + std::to_string(rows);
    }
    const bool followedToItsEnd = last - first < maxRunFollowed || reader.rowsInOrder;
    return "rows " + std::to_string(first + 1) + " to " + (followedToItsEnd ? "" : "at least ") +
           std::to_string(last + 1) + " of " + std::to_string(rows);
}

// A text grid read from its last strip first has the rows before that strip found first, in
// strips from its first: GDAL would otherwise find them by itself, and a failing one among them
// would be tried again for every row after it. A strip that fails then ends the reading at once,
// its failing row named. (One strip, or a reduction's blocks within one, is read in the file's
// order: its rows need no finding.)
Error findRowsBefore(const GdalLibrary& gdal, GDALRasterBandH band, const std::string& name,
                     std::int64_t end) {
    const std::int64_t rows = gdal.GDALGetRasterBandYSize(band);
    const std::int64_t cols = gdal.GDALGetRasterBandXSize(band);
    const std::int64_t partCols = std::min(cols, stripBytes / 8);
    const std::int64_t stripRows = std::max<std::int64_t>(1, stripBytes / 8 / cols);
    std::vector<double> strip(
        static_cast<std::size_t>(std::min(stripRows, std::max<std::int64_t>(end, 1)) * partCols));
    std::vector<unsigned char> noMask;
    const BandReader reader{gdal, band, nullptr, true};
    for (std::int64_t y = 0; y < end; y += stripRows) {
        const std::int64_t n = std::min(stripRows, end - y);
        bool read = true;
        for (std::int64_t x = 0; read && x < cols; x += partCols) {
            read = reader.read(x, y, std::min(partCols, cols - x), n, strip.data(), noMask);
        }
        if (!read) {
            std::string reason;
            const std::string which =
                unreadRows(reader, y, y + n, rows, cols, partCols, strip.data(), reason);
            return Error(name + ": GDAL could not read " + which + ": " +
                         (reason.empty() ? gdalReason(gdal) : reason));
        }
    }
    return Error{};
}

}  // namespace morvane::readers
