#include "readers/raster/BandRead.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "memory/FreshPages.h"
#include "readers/ReadProgress.h"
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

// The n rows read from file row y on into `rows` (cols each, in the file's order) as the grid takes
// them: in the orientation's order, each as heights; an error names the first that overflows.
Error asHeights(double* rows, std::int64_t n, std::int64_t y, std::int64_t cols, const BandValues& values,
                Orientation orientation, const std::string& name) {
    const auto row = [rows, cols](std::int64_t i) { return rows + i * cols; };
    if (orientation.reverseRows) {
        for (std::int64_t i = 0; i < n / 2; ++i) {
            std::swap_ranges(row(i), row(i) + cols, row(n - 1 - i));
        }
    }
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t fileRow = orientation.reverseRows ? n - 1 - i : i;
        if (const std::int64_t col = values.toHeights(row(i), cols); col >= 0) {
            return values.overflow(name, y + fileRow, col);
        }
        if (orientation.reverseCols) {
            std::reverse(row(i), row(i) + cols);
        }
    }
    return Error{};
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
    // Whole rows of a grid that is not reduced are read straight into the grid; other strips are
    // written by each read before they are taken, so a large strip's memory is not cleared first.
    const bool direct = partCols == cols && !reduction.reduces();
    std::vector<double, UnclearedAllocator<double>> strip(
        static_cast<std::size_t>(direct ? 0 : stripRows * partCols));
    double* buffer = strip.data();
    std::vector<unsigned char> maskBytes;
    std::optional<grid::BlockAverager> averager;
    ReadProgress progress(settings.progress, "reading " + name, static_cast<double>(rows));
    const auto failed = [&](std::int64_t from, std::int64_t to) {
        std::string reason;
        const std::string which = unreadRows(reader, from, to, rows, cols, partCols, buffer, reason);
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
            if (direct && !averager) {
                averager.emplace(rows, cols, reduction);
            }
            buffer = direct ? averager->rowsRoom(n) : strip.data();
            if (!reader.read(0, y, cols, n, buffer, maskBytes)) {
                return failed(y, y + n);
            }
            if (!averager) {
                averager.emplace(rows, cols, reduction);
            }
            if (const Error error = asHeights(buffer, n, y, cols, values, orientation, name)) {
                return error;
            }
            if (direct) {
                averager->takeRows(n);
            }
            for (std::int64_t i = 0; !direct && i < n; ++i) {
                averager->addRow(buffer + i * cols);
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

namespace {

// The lowest and highest height of the band's cells, which GDAL's averaging hides from the reader:
// GDAL's exact range of the band (its nodata and NaN left out), scaled; none for a band without
// data.
std::optional<grid::HeightGrid::SourceRange> rangeOfCells(const GdalLibrary& gdal, GDALRasterBandH band,
                                                          const BandValues& values) {
    double range[2] = {0, 0};
    if (gdal.GDALComputeRasterMinMax(band, FALSE, range) != CE_None) {
        gdal.CPLErrorReset();
        return std::nullopt;
    }
    double lowest = range[0];
    double highest = range[1];
    if (values.scaled) {
        lowest = range[0] * values.scale + values.offset;
        highest = range[1] * values.scale + values.offset;
    }
    if (lowest > highest) {
        std::swap(lowest, highest);
    }
    if (!std::isfinite(lowest) || !std::isfinite(highest)) {
        return std::nullopt;
    }
    return grid::HeightGrid::SourceRange{lowest, highest};
}

// A band read at the reduced size: which source cells each reduced row and column averages, in
// the file, and the strip of reduced rows they are read into.
class DecimatedBand {
public:
    DecimatedBand(const GdalLibrary& gdal, GDALRasterBandH band, const BandValues& values,
                  Orientation orientation, grid::Reduction reduction, std::int64_t fileBytes)
        : gdal_(gdal),
          band_(band),
          values_(values),
          orientation_(orientation),
          rows_(gdal.GDALGetRasterBandYSize(band)),
          cols_(gdal.GDALGetRasterBandXSize(band)),
          rf_(reduction.rowFactor),
          cf_(reduction.colFactor),
          outRows_(ceilDiv(rows_, rf_)),
          outCols_(ceilDiv(cols_, cf_)),
          cutRows_(rows_ % rf_),
          wholeCols_(cols_ / cf_),
          cutCols_(cols_ % cf_),
          // Where the whole blocks start, in the file: after the cut ones when those come first.
          rowStart_(orientation.reverseRows ? cutRows_ : 0),
          colStart_(orientation.reverseCols ? cutCols_ : 0),
          cutRowAt_(orientation.reverseRows ? 0 : outRows_ - 1),  // reduced row, in the file
          cutColAt_(orientation.reverseCols ? 0 : outCols_ - 1),
          cutColX_(orientation.reverseCols ? 0 : wholeCols_ * cf_),
          wholeAt_(orientation.reverseCols && cutCols_ > 0 ? 1 : 0),  // reduced column, in the file
          // Reduced rows a strip, for a strip's source cells of about a strip's bytes as doubles.
          stripRows_(
              std::max<std::int64_t>(1, std::min(outRows_, stripBytesFor(fileBytes, 8) / 8 / (rf_ * cols_)))),
          strips_(ceilDiv(outRows_, stripRows_)),
          strip_(static_cast<std::size_t>(stripRows_ * outCols_)),
          // A block that GDAL averages to NaN holds a NaN, which GDAL leaves out only when it is the
          // band's nodata value: its mean is taken again from its cells, as the averager takes it.
          nanLeftOut_(values.hasNodata && std::isnan(values.nodata)) {
        INIT_RASTERIO_EXTRA_ARG(average_);
        average_.eResampleAlg = GRIORA_Average;
    }

    std::int64_t rows() const { return rows_; }
    std::int64_t outRows() const { return outRows_; }
    std::int64_t outCols() const { return outCols_; }
    std::int64_t stripRows() const { return stripRows_; }
    std::int64_t strips() const { return strips_; }

    // The source rows of reduced row j, in the file; true for the block cut short.
    bool sourceRows(std::int64_t j, std::int64_t& y, std::int64_t& height) const {
        const bool cut = cutRows_ > 0 && j == cutRowAt_;
        y = cut ? (orientation_.reverseRows ? 0 : rows_ - cutRows_)
                : rowStart_ + (j - (orientation_.reverseRows && cutRows_ > 0 ? 1 : 0)) * rf_;
        height = cut ? cutRows_ : rf_;
        return cut;
    }

    // Reduced rows first to first + n into the strip: runs of whole blocks of rows in one read
    // each, a block cut short in one of its own; `done` counts the source rows read.
    Error readStrip(std::int64_t first, std::int64_t n, const std::string& name, std::int64_t& done) {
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
                height = count * rf_;
            }
            if (!readRows(y, height, count, j - first)) {
                // A text grid's failing row is found in one pass from its first.
                if (rowsFoundInOrder(gdal_, band_)) {
                    if (Error error = findRowsBefore(gdal_, band_, name, rows_)) {
                        return error;
                    }
                }
                return Error(name +
                             ": GDAL could not read the raster at the reduced size: " + gdalReason(gdal_));
            }
            done += height;
            j += count;
        }
        return Error{};
    }

    // The strip's n reduced rows, from reduced row `first`, as heights into the averager, in the
    // order the orientation asks for.
    Error takeStrip(std::int64_t first, std::int64_t n, const std::string& name,
                    grid::BlockAverager& averager) {
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t fileRow = orientation_.reverseRows ? n - 1 - i : i;
            double* row = strip_.data() + fileRow * outCols_;
            for (std::int64_t col = 0; col < outCols_ && !nanLeftOut_; ++col) {
                if (std::isnan(row[col]) && !meanOfBlock(first + fileRow, col, row[col])) {
                    return Error(name + ": GDAL could not read the raster: " + gdalReason(gdal_));
                }
            }
            if (const std::int64_t col = values_.toHeights(row, outCols_); col >= 0) {
                std::int64_t y = 0;
                std::int64_t height = 0;
                sourceRows(first + fileRow, y, height);
                const std::int64_t x =
                    cutCols_ > 0 && col == cutColAt_ ? cutColX_ : colStart_ + (col - wholeAt_) * cf_;
                return values_.overflow(name, y, x);
            }
            if (orientation_.reverseCols) {
                std::reverse(row, row + outCols_);
            }
            averager.addRow(row);
        }
        return Error{};
    }

private:
    // Source rows y to y + height as `count` reduced rows of the strip, from its row `at`.
    bool readRows(std::int64_t y, std::int64_t height, std::int64_t count, std::int64_t at) {
        double* out = strip_.data() + at * outCols_;
        gdal_.CPLErrorReset();
        const auto lineSpace = static_cast<GSpacing>(outCols_ * 8);
        const auto io = [&](std::int64_t x, std::int64_t width, std::int64_t bufCols, double* to) {
            return gdal_.GDALRasterIOEx(band_, GF_Read, static_cast<int>(x), static_cast<int>(y),
                                        static_cast<int>(width), static_cast<int>(height), to,
                                        static_cast<int>(bufCols), static_cast<int>(count), GDT_Float64, 8,
                                        lineSpace, &average_) == CE_None;
        };
        return (wholeCols_ == 0 || io(colStart_, wholeCols_ * cf_, wholeCols_, out + wholeAt_)) &&
               (cutCols_ == 0 || io(cutColX_, cutCols_, 1, out + cutColAt_));
    }

    // The mean of the block of reduced row j and column col, from its cells.
    bool meanOfBlock(std::int64_t j, std::int64_t col, double& mean) {
        std::int64_t y = 0;
        std::int64_t height = 0;
        sourceRows(j, y, height);
        const bool cut = cutCols_ > 0 && col == cutColAt_;
        const std::int64_t x = cut ? cutColX_ : colStart_ + (col - wholeAt_) * cf_;
        const std::int64_t width = cut ? cutCols_ : cf_;
        const std::int64_t rowsAtOnce = std::max<std::int64_t>(1, std::min(height, stripBytes / 8 / width));
        cells_.resize(static_cast<std::size_t>(rowsAtOnce * width));
        grid::BlockAverager block(height, width, grid::Reduction{height, width});
        for (std::int64_t r = 0; r < height; r += rowsAtOnce) {
            const std::int64_t n = std::min(rowsAtOnce, height - r);
            if (gdal_.GDALRasterIO(band_, GF_Read, static_cast<int>(x), static_cast<int>(y + r),
                                   static_cast<int>(width), static_cast<int>(n), cells_.data(),
                                   static_cast<int>(width), static_cast<int>(n), GDT_Float64, 0,
                                   0) != CE_None) {
                return false;
            }
            for (std::int64_t i = 0; i < n; ++i) {
                double* row = cells_.data() + i * width;
                if (values_.hasNodata) {
                    std::replace(row, row + width, values_.nodata, std::numeric_limits<double>::quiet_NaN());
                }
                block.addRow(row);
            }
        }
        grid::HeightGrid one;
        block.finish(one);
        mean = one.heights.front();
        return true;
    }

    const GdalLibrary& gdal_;
    GDALRasterBandH band_;
    const BandValues& values_;
    Orientation orientation_;
    std::int64_t rows_;
    std::int64_t cols_;
    std::int64_t rf_;
    std::int64_t cf_;
    std::int64_t outRows_;
    std::int64_t outCols_;
    std::int64_t cutRows_;
    std::int64_t wholeCols_;
    std::int64_t cutCols_;
    std::int64_t rowStart_;
    std::int64_t colStart_;
    std::int64_t cutRowAt_;
    std::int64_t cutColAt_;
    std::int64_t cutColX_;
    std::int64_t wholeAt_;
    std::int64_t stripRows_;
    std::int64_t strips_;
    std::vector<double> strip_;
    bool nanLeftOut_;
    std::vector<double> cells_;
    GDALRasterIOExtraArg average_;
};

}  // namespace

Error readDecimated(const GdalLibrary& gdal, GDALRasterBandH band, const BandValues& values,
                    const std::string& name, const ReadSettings& settings, Orientation orientation,
                    grid::Reduction reduction, std::int64_t fileBytes, grid::HeightGrid& grid) {
    DecimatedBand read(gdal, band, values, orientation, reduction, fileBytes);
    const std::int64_t strips = read.strips();
    const std::int64_t stripRows = read.stripRows();
    std::optional<grid::BlockAverager> averager;
    ReadProgress progress(settings.progress, "reading " + name, static_cast<double>(read.rows()));
    if (orientation.reverseRows && strips > 1 && rowsFoundInOrder(gdal, band)) {
        std::int64_t lastStripY = 0;
        std::int64_t height = 0;
        read.sourceRows((strips - 1) * stripRows, lastStripY, height);
        if (const Error error = findRowsBefore(gdal, band, name, lastStripY)) {
            return error;
        }
    }
    std::int64_t done = 0;
    for (std::int64_t s = 0; s < strips; ++s) {
        const std::int64_t first = (orientation.reverseRows ? strips - 1 - s : s) * stripRows;
        const std::int64_t n = std::min(stripRows, read.outRows() - first);
        if (Error error = read.readStrip(first, n, name, done)) {
            return error;
        }
        if (!averager) {
            averager.emplace(read.outRows(), read.outCols(), grid::Reduction{});
        }
        if (Error error = read.takeStrip(first, n, name, *averager)) {
            return error;
        }
        progress.update(static_cast<double>(done));
    }
    averager->finish(grid);
    grid.sourceRange = rangeOfCells(gdal, band, values);
    return Error{};
}

}  // namespace morvane::readers
