#include "readers/raster/BandRead.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "readers/Progress.h"
#include "readers/raster/RasterBudget.h"
#include "readers/raster/RasterRows.h"

namespace morvane::readers {

namespace {

// The band's mask, when it has one of its own (internal, or an external .msk file) or takes
// another band's alpha: cells it marks 0 are void. A mask made from the nodata value, or none,
// needs no reading.
GDALRasterBandH maskOf(const GdalLibrary& gdal, GDALRasterBandH band) {
    const int flags = gdal.GDALGetMaskFlags(band);
    if ((flags & GMF_ALL_VALID) != 0 || (flags & GMF_NODATA) != 0) {
        return nullptr;
    }
    return gdal.GDALGetMaskBand(band);
}

// Bytes of the strip read at a time: a strip, but no more than the files can hold decoded (one
// part of a row at least), so that a header that promises more rows than its file holds costs
// no more than its file before its first read fails.
std::int64_t stripBytesFor(std::int64_t fileBytes, std::int64_t rowPartBytes) {
    const std::int64_t held =
        fileBytes > stripBytes / maxCompressionRatio ? stripBytes : fileBytes * maxCompressionRatio;
    return std::max(rowPartBytes, std::min(stripBytes, held));
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

}  // namespace

BandValues bandValues(const GdalLibrary& gdal, GDALRasterBandH band) {
    BandValues values;
    int hasNodata = 0;
    values.nodata = gdal.GDALGetRasterNoDataValue(band, &hasNodata);
    values.hasNodata = hasNodata != 0;
    int hasScale = 0;
    int hasOffset = 0;
    values.scale = gdal.GDALGetRasterScale(band, &hasScale);
    values.offset = gdal.GDALGetRasterOffset(band, &hasOffset);
    values.scaled = (hasScale != 0 && values.scale != 1.0) || (hasOffset != 0 && values.offset != 0.0);
    return values;
}

Error readStrips(const GdalLibrary& gdal, GDALRasterBandH band, const BandValues& values,
                 const std::string& name, const ReadSettings& settings, Orientation orientation,
                 grid::Reduction reduction, std::int64_t fileBytes, grid::HeightGrid& grid) {
    const std::int64_t rows = gdal.GDALGetRasterBandYSize(band);
    const std::int64_t cols = gdal.GDALGetRasterBandXSize(band);
    const BandReader reader{gdal, band, maskOf(gdal, band), rowsFoundInOrder(gdal, band)};
    const std::int64_t partCols = std::min(cols, stripBytes / 8);
    const std::int64_t stripCells = stripBytesFor(fileBytes, partCols * 8) / 8;
    const std::int64_t stripRows = std::max<std::int64_t>(1, std::min(rows, stripCells / cols));
    const std::int64_t strips = (rows + stripRows - 1) / stripRows;
    std::vector<double> strip(static_cast<std::size_t>(stripRows * partCols));
    std::vector<unsigned char> maskBytes;
    std::optional<grid::BlockAverager> averager;
    Progress progress(*settings.err, settings.showProgress, "reading " + name, static_cast<double>(rows));
    const auto failed = [&](std::int64_t from, std::int64_t to) {
        std::string reason;
        const std::string which = unreadRows(reader, from, to, rows, cols, partCols, strip, reason);
        return Error(name + ": GDAL could not read " + which + ": " +
                     (reason.empty() ? gdalReason(gdal) : reason));
    };
    if (reader.rowsInOrder && orientation.reverseRows && strips > 1) {
        if (const Error error = findRowsBefore(gdal, band, name, (strips - 1) * stripRows)) {
            return error;
        }
    }
    std::int64_t done = 0;
    for (std::int64_t s = 0; s < strips; ++s) {
        const std::int64_t y = (orientation.reverseRows ? strips - 1 - s : s) * stripRows;
        const std::int64_t n = std::min(stripRows, rows - y);
        if (partCols == cols) {
            if (!reader.read(0, y, cols, n, strip.data(), maskBytes)) {
                return failed(y, y + n);
            }
            if (!averager) {
                averager.emplace(rows, cols, reduction);
            }
            for (std::int64_t i = 0; i < n; ++i) {
                const std::int64_t fileRow = orientation.reverseRows ? n - 1 - i : i;
                double* row = strip.data() + fileRow * cols;
                if (const std::int64_t col = values.toHeights(row, cols); col >= 0) {
                    return values.overflow(name, y + fileRow, col);
                }
                if (orientation.reverseCols) {
                    std::reverse(row, row + cols);
                }
                averager->addRow(row);
            }
        } else {
            // One row a strip, in parts from the west.
            for (std::int64_t p = 0; p < cols; p += partCols) {
                const std::int64_t width = std::min(partCols, cols - p);
                const std::int64_t x = orientation.reverseCols ? cols - p - width : p;
                if (!reader.read(x, y, width, 1, strip.data(), maskBytes)) {
                    return failed(y, y + 1);
                }
                if (!averager) {
                    averager.emplace(rows, cols, reduction);
                }
                if (const std::int64_t col = values.toHeights(strip.data(), width); col >= 0) {
                    return values.overflow(name, y, x + col);
                }
                if (orientation.reverseCols) {
                    std::reverse(strip.data(), strip.data() + width);
                }
                averager->addRowPart(strip.data(), width);
            }
        }
        done += n;
        progress.update(static_cast<double>(done));
    }
    averager->finishWithSource(grid);
    return Error{};
}

Overview overviewFor(const GdalLibrary& gdal, GDALRasterBandH band, grid::Reduction reduction,
                     Orientation orientation) {
    const std::int64_t rows = gdal.GDALGetRasterBandYSize(band);
    const std::int64_t cols = gdal.GDALGetRasterBandXSize(band);
    const bool masked = maskOf(gdal, band) != nullptr;
    Overview best;
    const int count = gdal.GDALGetOverviewCount(band);
    for (int i = 0; i < count; ++i) {
        GDALRasterBandH overview = gdal.GDALGetOverview(band, i);
        if (overview == nullptr) {
            continue;
        }
        const std::int64_t overviewRows = gdal.GDALGetRasterBandYSize(overview);
        const std::int64_t overviewCols = gdal.GDALGetRasterBandXSize(overview);
        if (overviewRows <= 0 || overviewCols <= 0) {
            continue;
        }
        const std::int64_t rowStep = ceilDiv(rows, overviewRows);
        const std::int64_t colStep = ceilDiv(cols, overviewCols);
        const bool whole = ceilDiv(rows, rowStep) == overviewRows && ceilDiv(cols, colStep) == overviewCols &&
                           (!orientation.reverseRows || rows % rowStep == 0) &&
                           (!orientation.reverseCols || cols % colStep == 0);
        if (whole && reduction.rowFactor % rowStep == 0 && reduction.colFactor % colStep == 0 &&
            rowStep * colStep > best.rowStep * best.colStep &&
            (!masked || maskOf(gdal, overview) != nullptr)) {
            best = Overview{overview, rowStep, colStep};
        }
    }
    return best;
}

bool decimatedReadKeeps(const GdalLibrary& gdal, GDALRasterBandH band) {
    return gdal.GDALDataTypeIsFloating(gdal.GDALGetRasterDataType(band)) != 0 &&
           maskOf(gdal, band) == nullptr && gdal.GDALGetOverviewCount(band) == 0;
}

Error readDecimated(const GdalLibrary& gdal, GDALRasterBandH band, const BandValues& values,
                    const std::string& name, const ReadSettings& settings, Orientation orientation,
                    grid::Reduction reduction, std::int64_t fileBytes, grid::HeightGrid& grid) {
    const std::int64_t rows = gdal.GDALGetRasterBandYSize(band);
    const std::int64_t cols = gdal.GDALGetRasterBandXSize(band);
    const std::int64_t rf = reduction.rowFactor;
    const std::int64_t cf = reduction.colFactor;
    const std::int64_t outRows = ceilDiv(rows, rf);
    const std::int64_t outCols = ceilDiv(cols, cf);
    const std::int64_t cutRows = rows % rf;
    const std::int64_t wholeCols = cols / cf;
    const std::int64_t cutCols = cols % cf;
    // Where the whole blocks start, in the file: after the cut ones when those come first.
    const std::int64_t rowStart = orientation.reverseRows ? cutRows : 0;
    const std::int64_t colStart = orientation.reverseCols ? cutCols : 0;
    const std::int64_t cutRowAt = orientation.reverseRows ? 0 : outRows - 1;  // reduced row, in the file
    const std::int64_t cutColAt = orientation.reverseCols ? 0 : outCols - 1;
    const std::int64_t cutColX = orientation.reverseCols ? 0 : wholeCols * cf;
    const std::int64_t wholeAt =
        orientation.reverseCols && cutCols > 0 ? 1 : 0;  // reduced column, in the file
    // Reduced rows a strip, for a strip's source cells of about a strip's bytes as doubles.
    const std::int64_t stripRows =
        std::max<std::int64_t>(1, std::min(outRows, stripBytesFor(fileBytes, 8) / 8 / (rf * cols)));
    const std::int64_t strips = ceilDiv(outRows, stripRows);
    std::vector<double> strip(static_cast<std::size_t>(stripRows * outCols));
    std::optional<grid::BlockAverager> averager;
    Progress progress(*settings.err, settings.showProgress, "reading " + name, static_cast<double>(rows));
    GDALRasterIOExtraArg average;
    INIT_RASTERIO_EXTRA_ARG(average);
    average.eResampleAlg = GRIORA_Average;
    const auto lineSpace = static_cast<GSpacing>(outCols * 8);
    // Source rows y to y + height as `count` reduced rows of the strip, from its row `at`.
    const auto readRows = [&](std::int64_t y, std::int64_t height, std::int64_t count, std::int64_t at) {
        double* out = strip.data() + at * outCols;
        gdal.CPLErrorReset();
        const auto io = [&](std::int64_t x, std::int64_t width, std::int64_t bufCols, double* to) {
            return gdal.GDALRasterIOEx(band, GF_Read, static_cast<int>(x), static_cast<int>(y),
                                       static_cast<int>(width), static_cast<int>(height), to,
                                       static_cast<int>(bufCols), static_cast<int>(count), GDT_Float64, 8,
                                       lineSpace, &average) == CE_None;
        };
        return (wholeCols == 0 || io(colStart, wholeCols * cf, wholeCols, out + wholeAt)) &&
               (cutCols == 0 || io(cutColX, cutCols, 1, out + cutColAt));
    };
    // The source rows of reduced row j, in the file.
    const auto sourceRows = [&](std::int64_t j, std::int64_t& y, std::int64_t& height) {
        const bool cut = cutRows > 0 && j == cutRowAt;
        y = cut ? (orientation.reverseRows ? 0 : rows - cutRows)
                : rowStart + (j - (orientation.reverseRows && cutRows > 0 ? 1 : 0)) * rf;
        height = cut ? cutRows : rf;
        return cut;
    };
    // A block that GDAL averages to NaN holds a NaN, which GDAL leaves out only when it is the
    // band's nodata value: its mean is taken again from its cells, as the averager takes it.
    const bool nanLeftOut = values.hasNodata && std::isnan(values.nodata);
    std::vector<double> cells;
    const auto meanOfBlock = [&](std::int64_t j, std::int64_t col, double& mean) {
        std::int64_t y = 0;
        std::int64_t height = 0;
        sourceRows(j, y, height);
        const bool cut = cutCols > 0 && col == cutColAt;
        const std::int64_t x = cut ? cutColX : colStart + (col - wholeAt) * cf;
        const std::int64_t width = cut ? cutCols : cf;
        const std::int64_t rowsAtOnce = std::max<std::int64_t>(1, std::min(height, stripBytes / 8 / width));
        cells.resize(static_cast<std::size_t>(rowsAtOnce * width));
        grid::BlockAverager block(height, width, grid::Reduction{height, width});
        for (std::int64_t r = 0; r < height; r += rowsAtOnce) {
            const std::int64_t n = std::min(rowsAtOnce, height - r);
            if (gdal.GDALRasterIO(band, GF_Read, static_cast<int>(x), static_cast<int>(y + r),
                                  static_cast<int>(width), static_cast<int>(n), cells.data(),
                                  static_cast<int>(width), static_cast<int>(n), GDT_Float64, 0,
                                  0) != CE_None) {
                return false;
            }
            for (std::int64_t i = 0; i < n; ++i) {
                double* row = cells.data() + i * width;
                if (values.hasNodata) {
                    std::replace(row, row + width, values.nodata, std::numeric_limits<double>::quiet_NaN());
                }
                block.addRow(row);
            }
        }
        grid::HeightGrid one;
        block.finish(one);
        mean = one.heights.front();
        return true;
    };
    if (orientation.reverseRows && strips > 1 && rowsFoundInOrder(gdal, band)) {
        std::int64_t lastStripY = 0;
        std::int64_t height = 0;
        sourceRows((strips - 1) * stripRows, lastStripY, height);
        if (const Error error = findRowsBefore(gdal, band, name, lastStripY)) {
            return error;
        }
    }
    std::int64_t done = 0;
    for (std::int64_t s = 0; s < strips; ++s) {
        const std::int64_t first = (orientation.reverseRows ? strips - 1 - s : s) * stripRows;
        const std::int64_t n = std::min(stripRows, outRows - first);
        // Runs of whole blocks of rows in one read each, a block cut short in one of its own.
        for (std::int64_t j = first; j < first + n;) {
            std::int64_t y = 0;
            std::int64_t height = 0;
            std::int64_t count = 1;
            if (!sourceRows(j, y, height)) {
                std::int64_t nextY = 0;
                std::int64_t nextHeight = 0;
                while (j + count < first + n && !sourceRows(j + count, nextY, nextHeight)) {
                    ++count;
                }
                height = count * rf;
            }
            if (!readRows(y, height, count, j - first)) {
                // A text grid's failing row is found in one pass from its first.
                if (rowsFoundInOrder(gdal, band)) {
                    if (Error error = findRowsBefore(gdal, band, name, rows)) {
                        return error;
                    }
                }
                return Error(name +
                             ": GDAL could not read the raster at the reduced size: " + gdalReason(gdal));
            }
            done += height;
            j += count;
        }
        if (!averager) {
            averager.emplace(outRows, outCols, grid::Reduction{});
        }
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t fileRow = orientation.reverseRows ? n - 1 - i : i;
            double* row = strip.data() + fileRow * outCols;
            for (std::int64_t col = 0; col < outCols && !nanLeftOut; ++col) {
                if (std::isnan(row[col]) && !meanOfBlock(first + fileRow, col, row[col])) {
                    return Error(name + ": GDAL could not read the raster: " + gdalReason(gdal));
                }
            }
            if (const std::int64_t col = values.toHeights(row, outCols); col >= 0) {
                std::int64_t y = 0;
                std::int64_t height = 0;
                sourceRows(first + fileRow, y, height);
                const std::int64_t x =
                    cutCols > 0 && col == cutColAt ? cutColX : colStart + (col - wholeAt) * cf;
                return values.overflow(name, y, x);
            }
            if (orientation.reverseCols) {
                std::reverse(row, row + outCols);
            }
            averager->addRow(row);
        }
        progress.update(static_cast<double>(done));
    }
    averager->finish(grid);
    return Error{};
}

}  // namespace morvane::readers
