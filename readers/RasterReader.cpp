#include "readers/RasterReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <vector>

#include "errors/Printable.h"
#include "grid/GridReduction.h"
#include "readers/GdalLibrary.h"
#include "readers/InputFormat.h"
#include "readers/Progress.h"
#include "readers/RasterBudget.h"
#include "readers/RasterCompanions.h"
#include "readers/RasterRows.h"
#include "surface/Surface.h"

namespace morvane::readers {

namespace {

// The drivers of single-file elevation formats: none of them reads another file or a server
// named inside the input. Drivers that do (VRT, MRF, ENVI, PDS, web services, ...) are never
// offered, whatever the input says. Gridded XYZ has its own reader.
constexpr const char* allowed[] = {
    "GTiff", "AAIGrid", "GRASSASCIIGrid", "HFA", "USGSDEM", "SRTMHGT", "GSAG", "GSBG", "GS7BG", "BT", "ISG",
};

// The raster drivers GDAL may use, once per run.
const std::vector<const char*>& allowedDrivers(const GdalLibrary& gdal) {
    static const std::vector<const char*> drivers = [&gdal] {
        // GDAL's own messages are taken with CPLGetLastErrorMsg and said once, by the tool.
        gdal.CPLSetErrorHandler(gdal.CPLQuietErrorHandler);
        gdal.GDALAllRegister();
        // A nodata value or a georeference declared in an .aux.xml beside the input is read. GDAL
        // writes such a file only for a dataset whose auxiliary data was changed; the input is
        // opened read-only and nothing is ever set on it, so nothing is written beside it.
        gdal.CPLSetConfigOption("GDAL_PAM_ENABLED", "YES");
        // Blocks are read once, in order: a small cache does, and memory stays bounded whatever
        // the machine's size (GDAL's default is a share of it).
        gdal.GDALSetCacheMax64(std::int64_t{64} << 20);
        // Nothing is fetched from a server even if a name slips through: /vsicurl/ and the
        // network file systems built on it take no file with this extension, and give up at once.
        gdal.CPLSetConfigOption("CPL_VSIL_CURL_ALLOWED_EXTENSIONS", ".morvane-no-network");
        gdal.CPLSetConfigOption("GDAL_HTTP_MAX_RETRY", "0");
        gdal.CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "1");
        gdal.CPLSetConfigOption("GDAL_HTTP_CONNECTTIMEOUT", "1");
        // A gzip file asked to be unpacked is read as it is: GDAL would otherwise keep its
        // unpacked size in a .properties file beside it.
        gdal.CPLSetConfigOption("CPL_VSIL_GZIP_WRITE_PROPERTIES", "NO");
        std::vector<const char*> names;
        for (const char* name : allowed) {
            if (gdal.GDALGetDriverByName(name) != nullptr) {
                names.push_back(name);
            }
        }
        names.push_back(nullptr);
        return names;
    }();
    return drivers;
}

// Whether every file the dataset reads is a plain file in the input's own folder, or inside the
// container that was asked to be unpacked (`unpacked`, GDAL's path of it, when not empty).
bool readsOnlyBeside(const GdalLibrary& gdal, void* dataset, const std::string& name,
                     const std::string& unpacked, std::string& other) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path folder = fs::weakly_canonical(fs::absolute(name, ignored), ignored).parent_path();
    char** files = gdal.GDALGetFileList(dataset);
    bool beside = true;
    for (char** f = files; f != nullptr && *f != nullptr && beside; ++f) {
        const std::string file = *f;
        if (!unpacked.empty() && file.starts_with(unpacked)) {
            continue;
        }
        const fs::path where = fs::weakly_canonical(fs::absolute(file, ignored), ignored).parent_path();
        beside = !file.starts_with("/vsi") && where == folder;
        if (!beside) {
            other = file;
        }
    }
    gdal.CSLDestroy(files);
    return beside;
}

// The files GDAL reads for the dataset, the input among them.
std::vector<std::string> filesOf(const GdalLibrary& gdal, void* dataset) {
    std::vector<std::string> names;
    char** files = gdal.GDALGetFileList(dataset);
    for (char** f = files; f != nullptr && *f != nullptr; ++f) {
        names.emplace_back(*f);
    }
    gdal.CSLDestroy(files);
    return names;
}

// A path GDAL takes as a plain local file: it gives special meaning to names that start with
// "/vsi" and to prefixes such as "NETCDF:"; "./" and "/." keep the same file without them.
std::string localPath(const std::string& name) {
    if (!name.empty() && name[0] == '/') {
        return name.starts_with("/vsi") ? "/." + name : name;
    }
    return "./" + name;
}

struct DatasetCloser {
    const GdalLibrary* gdal;
    void operator()(void* dataset) const { gdal->GDALClose(dataset); }
};

// The band's values as heights: the nodata value void, the scale and offset applied.
struct BandValues {
    bool hasNodata = false;
    double nodata = 0;
    bool scaled = false;
    double scale = 1;
    double offset = 0;

    // The first cell whose value the scale and offset turn to no finite height, or -1.
    std::int64_t toHeights(double* values, std::int64_t count) const {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::int64_t j = 0; j < count; ++j) {
            double& v = values[j];
            if (hasNodata && v == nodata) {
                v = nan;
            } else if (scaled) {
                const double read = v;
                v = v * scale + offset;
                if (!std::isfinite(v) && std::isfinite(read)) {
                    return j;
                }
            }
        }
        return -1;
    }

    Error overflow(const std::string& name, std::int64_t row, std::int64_t col) const {
        std::ostringstream text;
        text << name << ": the band's scale " << scale << " and offset " << offset
             << " make the height of row " << row + 1 << ", column " << col + 1 << " overflow";
        return Error(text.str());
    }
};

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

using Dataset = std::unique_ptr<void, DatasetCloser>;

// The format of a raster that GDAL knows but that is not among the allowed drivers ("a VRT
// (Virtual Raster)"); empty when no driver knows it or an allowed one does.
std::string otherFormat(const GdalLibrary& gdal, const std::string& name) {
    allowedDrivers(gdal);  // registers every driver, once
    gdal.CPLErrorReset();
    GDALDriverH driver = gdal.GDALIdentifyDriverEx(localPath(name).c_str(), GDAL_OF_RASTER, nullptr, nullptr);
    gdal.CPLErrorReset();
    if (driver == nullptr) {
        return "";
    }
    const std::string shortName = gdal.GDALGetDriverShortName(driver);
    for (const char* driverName : allowed) {
        if (shortName == driverName) {
            return "";  // a format that is read, which failed for a reason of its own
        }
    }
    return "a " + shortName + " (" + gdal.GDALGetDriverLongName(driver) + ")";
}

// The input, by GDAL's path of it (`path`: the input's own, or inside its container), as a
// dataset of the allowed drivers that reads no other folder's files.
Error openDataset(const GdalLibrary& gdal, const std::string& name, const std::string& path,
                  const std::string& unpacked, Dataset& dataset) {
    const auto& drivers = allowedDrivers(gdal);
    gdal.CPLErrorReset();
    // With verbose errors GDAL says why no driver took the file, too.
    dataset = Dataset(gdal.GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                      const_cast<char**>(drivers.data()), nullptr, nullptr),
                      DatasetCloser{&gdal});
    if (!dataset) {
        // Taken first: identifying the format clears GDAL's last message.
        const std::string reason = gdalReason(gdal);
        const std::string other = unpacked.empty() ? otherFormat(gdal, name) : "";
        if (!other.empty()) {
            return Error(name + ": " + other + " is not read, by design: an input is one file of an " +
                         "elevation format (make a GeoTIFF of it: gdal_translate " + name + " OUT.tif)");
        }
        return Error(name + ": not a raster that GDAL reads (" + reason + ")");
    }
    std::string other;
    if (!readsOnlyBeside(gdal, dataset.get(), name, unpacked, other)) {
        return Error(name + ": refused: the raster reads another file, '" + other +
                     "'; only files in the input's own folder are read");
    }
    return Error{};
}

// The band asked for (the first by default), of a size that is read.
Error chooseBand(const GdalLibrary& gdal, void* dataset, const std::string& name,
                 const ReadSettings& settings, GDALRasterBandH& band) {
    const int bands = gdal.GDALGetRasterCount(dataset);
    const int bandNumber = settings.band.value_or(1);
    if (bandNumber < 1 || bandNumber > bands) {
        return Error(name + ": no band " + std::to_string(bandNumber) + ": the raster has " +
                     std::to_string(bands) + (bands == 1 ? " band" : " bands"));
    }
    if (bands > 1 && !settings.band && settings.err != nullptr) {
        *settings.err << "morvane-render: " << printable(name) << ": " << bands
                      << " bands; band 1 is drawn (--band chooses another)\n";
    }
    band = gdal.GDALGetRasterBand(dataset, bandNumber);
    const std::int64_t rows = gdal.GDALGetRasterBandYSize(band);
    const std::int64_t cols = gdal.GDALGetRasterBandXSize(band);
    if (rows <= 0 || cols <= 0) {
        return Error(name + ": the raster has no cells");
    }
    if (rows * cols > maxRasterCells) {
        return Error(name + ": the raster is too large: " + std::to_string(rows) + " x " +
                     std::to_string(cols) + " cells, at most " + std::to_string(maxRasterCells));
    }
    return Error{};
}

// What the band declares, against the size of every file GDAL reads for it.
DeclaredRaster declaredOf(const GdalLibrary& gdal, void* dataset, GDALRasterBandH band) {
    DeclaredRaster raster;
    raster.rows = gdal.GDALGetRasterBandYSize(band);
    raster.cols = gdal.GDALGetRasterBandXSize(band);
    raster.cellBytes = gdal.GDALGetDataTypeSizeBytes(gdal.GDALGetRasterDataType(band));
    int blockCols = 0;
    int blockRows = 0;
    gdal.GDALGetBlockSize(band, &blockCols, &blockRows);
    raster.blockCols = blockCols;
    raster.blockRows = blockRows;
    const std::string driver = gdal.GDALGetDriverShortName(gdal.GDALGetDatasetDriver(dataset));
    for (const char* text : {"AAIGrid", "GRASSASCIIGrid", "GSAG", "ISG"}) {
        raster.cellsAsWords = raster.cellsAsWords || driver == text;
    }
    raster.cellsAsText = raster.cellsAsWords || driver == "USGSDEM";
    for (const std::string& file : filesOf(gdal, dataset)) {
        std::error_code unknown;
        const std::uintmax_t bytes = std::filesystem::file_size(file, unknown);
        if (!unknown) {
            raster.fileBytes += static_cast<std::int64_t>(bytes);
        }
    }
    return raster;
}

// The order the rows and columns are handed over in: the one that draws the terrain as it lies.
// The model's grid runs from south to north along its columns and from west to east along its
// rows (as x east and y north in a plot of the heights); a raster with a geotransform is turned to
// that order, whatever the signs of its pixel width and height. One without keeps its own order,
// which is the same as a geotransform of positive pixel width and height.
struct Orientation {
    bool reverseRows = false;
    bool reverseCols = false;
};

// The geotransform's six terms, when the raster has one.
struct Georeference {
    bool present = false;
    double transform[6] = {0, 1, 0, 0, 0, 1};
};

Error orientationOf(const std::string& name, const Georeference& georeference, Orientation& orientation) {
    orientation = Orientation{};
    if (!georeference.present) {
        return Error{};
    }
    const double* t = georeference.transform;
    if (t[2] != 0 || t[4] != 0) {
        return Error(name + ": the raster's grid is rotated or sheared on the ground, which is not drawn " +
                     "(make it north-up first: gdalwarp " + name + " OUT.tif)");
    }
    orientation.reverseRows = t[5] < 0;
    orientation.reverseCols = t[1] < 0;
    return Error{};
}

// Whether a band's unit names metres, as GDAL's drivers write it ("m", "metre", "Meter", ...).
bool isMetres(const char* unit) {
    std::string u = unit != nullptr ? unit : "";
    std::transform(u.begin(), u.end(), u.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return u == "m" || u == "metre" || u == "meter" || u == "metres" || u == "meters";
}

// Where the cells lie on the ground, as the geotransform and the coordinate system say.
grid::GroundCells groundOf(const GdalLibrary& gdal, void* dataset, GDALRasterBandH band,
                           const Georeference& georeference, std::int64_t rows,
                           const grid::HeightGrid& grid) {
    const double* t = georeference.transform;
    grid::GroundCells ground;
    ground.width = std::fabs(t[1]) * static_cast<double>(grid.colFactor);
    ground.height = std::fabs(t[5]) * static_cast<double>(grid.rowFactor);
    bool verticalGiven = false;
    bool verticalMetres = false;
    if (OGRSpatialReferenceH srs = gdal.GDALGetSpatialRef(dataset)) {
        if (gdal.OSRIsProjected(srs) != 0) {
            char* unit = nullptr;
            if (gdal.OSRGetTargetLinearUnits(srs, "PROJCS", &unit) == 1.0) {
                ground.units = grid::GroundCells::Units::Metres;
            }
        } else if (gdal.OSRIsGeographic(srs) != 0) {
            char* unit = nullptr;
            const double radians = gdal.OSRGetAngularUnits(srs, &unit);
            if (std::fabs(radians - std::numbers::pi / 180) < 1e-12) {
                ground.units = grid::GroundCells::Units::Degrees;
                ground.meanLatitude = t[3] + t[5] * static_cast<double>(rows) / 2;
            }
        }
        if (gdal.OSRIsCompound(srs) != 0) {
            char* unit = nullptr;
            const double metres = gdal.OSRGetTargetLinearUnits(srs, "VERT_CS", &unit);
            verticalGiven = true;
            verticalMetres = metres == 1.0;
        }
    }
    const char* bandUnit = gdal.GDALGetRasterUnitType(band);
    if (bandUnit != nullptr && bandUnit[0] != '\0') {
        verticalGiven = true;
        verticalMetres = isMetres(bandUnit);
    }
    // Without a vertical unit, heights are taken in the ground's metres, and in metres beside
    // degrees too: a geographic coordinate system has no linear unit to go by, and the elevation
    // models published in degrees (SRTM, GMTED, Copernicus) give metres.
    ground.heightsInMetres = verticalGiven ? verticalMetres
                                           : ground.units == grid::GroundCells::Units::Metres ||
                                                 ground.units == grid::GroundCells::Units::Degrees;
    return ground;
}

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

// Every row of the band, in strips of whole rows (a row wider than a strip in parts of one), as
// heights reduced into `grid`, in the order the orientation asks for. The strips are those of the
// file's own order, taken from the last when the rows are reversed. The reduced grid is made
// once the first strip has been read.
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

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// An overview of the band that gives the reduced grid with less reading: one whose every cell is
// a whole block of cells of the band, `rowStep` x `colStep` of them, as GDAL's overview builders
// make them (the band's counts divided by the steps, rounded up), where the steps divide the
// reduction's factors. The reduced grid is then that overview reduced by the rest of the factors:
// of the same size and blocks as from the band itself.
struct Overview {
    GDALRasterBandH band = nullptr;
    std::int64_t rowStep = 1;
    std::int64_t colStep = 1;
};

// The overview of the fewest cells that gives the reduction, if the band has one; one without the
// band's mask (a mask of its own, not its nodata value) is not taken, as it would lose the voids.
// The reduction's blocks start where the grid does, the file's last row or column when the
// orientation reverses it, and the overview's at the file's first: reversed, the steps must
// divide the counts for the overview's cells to lie within the blocks.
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

// Whether GDAL averages the band's blocks as the reduction does: a floating-point band (GDAL
// rounds the mean of an integer band to an integer) whose voids are its nodata value or NaN, not a
// mask of its own, and without overviews: GDAL would read a reduced size from one of those, whose
// cells need not be the reduction's blocks.
bool decimatedReadKeeps(const GdalLibrary& gdal, GDALRasterBandH band) {
    return gdal.GDALDataTypeIsFloating(gdal.GDALGetRasterDataType(band)) != 0 &&
           maskOf(gdal, band) == nullptr && gdal.GDALGetOverviewCount(band) == 0;
}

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

// The band read by GDAL at the reduced size: each block of the reduction's rowFactor x colFactor
// cells averaged by GDAL (its nodata cells left out, a block of none void), in strips of reduced
// rows. GDAL is given windows of whole blocks only, so that its blocks are the averager's; the blocks
// cut short, which end the grid (the file's first row or column when the orientation reverses
// it), are read on their own. The strips follow the file's own order, taken from the last when
// the rows are reversed.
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
    grid.sourceRange = rangeOfCells(gdal, band, values);
    return Error{};
}

// The container of the input, asked to be unpacked, as GDAL's path of the raster it holds:
// /vsigzip/ for a gzip file, /vsizip/ and its one file for a zip archive. Its contents are counted
// through as GDAL unpacks them, never held, and refused once they pass the budget.
Error openContainer(const GdalLibrary& gdal, const std::string& name, std::string_view container,
                    std::int64_t packedBytes, const ReadSettings& settings, std::string& path,
                    std::string& unpacked, std::int64_t& unpackedBytes) {
    allowedDrivers(gdal);  // sets GDAL up, once
    const bool zip = container == "a zip archive";
    unpacked = (zip ? "/vsizip/" : "/vsigzip/") + localPath(name);
    path = unpacked;
    if (zip) {
        char** entries = gdal.VSIReadDirRecursive(unpacked.c_str());
        std::vector<std::string> files;
        for (char** e = entries; e != nullptr && *e != nullptr; ++e) {
            if (const std::string entry = *e; !entry.empty() && !entry.ends_with('/')) {
                files.push_back(entry);
            }
        }
        gdal.CSLDestroy(entries);
        if (files.size() != 1) {
            return Error(name + ": the zip archive holds " + std::to_string(files.size()) +
                         " files: one raster alone is read from it (unpack it and name the raster)");
        }
        path = unpacked + "/" + files.front();
        unpacked += "/";
    }
    std::int64_t points = Surface::maxGridPoints;
    if (settings.maxGrid) {
        points = std::min(points, settings.maxGrid->rows * settings.maxGrid->cols);
    }
    const std::int64_t budget = unpackBudget(packedBytes, points);
    gdal.CPLErrorReset();
    VSILFILE* file = gdal.VSIFOpenL(path.c_str(), "rb");
    if (file == nullptr) {
        return Error(name + ": cannot unpack " + std::string(container) + ": " + gdalReason(gdal));
    }
    std::vector<char> chunk(std::size_t{1} << 20);
    unpackedBytes = 0;
    std::size_t got = 0;
    while (unpackedBytes <= budget && (got = gdal.VSIFReadL(chunk.data(), 1, chunk.size(), file)) > 0) {
        unpackedBytes += static_cast<std::int64_t>(got);
    }
    gdal.VSIFCloseL(file);
    if (unpackedBytes > budget) {
        return Error(name + ": refused: " + std::string(container) + " of " + std::to_string(packedBytes) +
                     " bytes that unpacks to more than " + std::to_string(budget >> 20) +
                     " MB, the most unpacked for this grid");
    }
    return Error{};
}

}  // namespace

bool rasterIdentified(const std::string& name) {
    if (loadGdal()) {
        return false;
    }
    const GdalLibrary& library = gdal();
    const auto& drivers = allowedDrivers(library);
    library.CPLErrorReset();
    return library.GDALIdentifyDriverEx(localPath(name).c_str(), GDAL_OF_RASTER,
                                        const_cast<char**>(drivers.data()), nullptr) != nullptr ||
           !otherFormat(library, name).empty();
}

Error readRaster(InputFile& input, const ReadSettings& settings, grid::HeightGrid& grid) {
    grid = grid::HeightGrid{};
    if (const Error error = loadGdal()) {
        return error;
    }
    const GdalLibrary& library = gdal();
    const std::string name = input.name();
    if (const Error error = settings.companionsChecked ? Error{} : checkRasterCompanions(name)) {
        return error;
    }
    std::string path = localPath(name);
    std::string unpacked;
    std::int64_t unpackedBytes = 0;
    if (const std::string_view container = compressedContainer(input); !container.empty()) {
        if (!settings.unpack) {
            return Error(name + ": " + std::string(container) + " is not opened without --unpack: its " +
                         "contents may unpack to any size");
        }
        if (const Error error = openContainer(library, name, container, input.size(), settings, path,
                                              unpacked, unpackedBytes)) {
            return error;
        }
    }
    Dataset dataset;
    if (const Error error = openDataset(library, name, path, unpacked, dataset)) {
        return error;
    }
    // GDAL opens the file by its name: it must still be the file checked and opened as the input.
    if (const Error error = input.get() != nullptr ? checkSameFile(name, fileno(input.get())) : Error{}) {
        return error;
    }
    if (settings.companions != nullptr) {
        *settings.companions = filesOf(library, dataset.get());
    }
    GDALRasterBandH band = nullptr;
    if (const Error error = chooseBand(library, dataset.get(), name, settings, band)) {
        return error;
    }
    DeclaredRaster declared = declaredOf(library, dataset.get(), band);
    declared.fileBytes += unpackedBytes;
    if (declared.cellsAsWords && unpacked.empty() && input.get() != nullptr &&
        declared.rows * declared.cols <= (declared.fileBytes + 1) / minTextCellBytes) {
        declared.numbers = wordsInFile(fileno(input.get()), declared.rows * declared.cols);
    }
    if (const Error error = checkRasterBudget(name, declared)) {
        return error;
    }
    const std::int64_t rows = declared.rows;
    const std::int64_t cols = declared.cols;
    Georeference georeference;
    georeference.present = library.GDALGetGeoTransform(dataset.get(), georeference.transform) == CE_None;
    Orientation orientation;
    if (const Error error = orientationOf(name, georeference, orientation)) {
        return error;
    }
    const BandValues values = bandValues(library, band);
    const grid::Reduction reduction = grid::reductionFor(rows, cols, settings.maxGrid);
    const Overview overview =
        reduction.reduces() ? overviewFor(library, band, reduction, orientation) : Overview{};
    if (overview.band != nullptr) {
        // The overview's cells are whole blocks of the band's: the rest of the factors reduce it.
        DeclaredRaster smaller = declaredOf(library, dataset.get(), overview.band);
        smaller.fileBytes = declared.fileBytes;
        if (const Error error = checkRasterBudget(name, smaller)) {
            return error;
        }
        if (settings.err != nullptr) {
            *settings.err << "morvane-render: " << printable(name) << ": read from its overview of "
                          << smaller.rows << " x " << smaller.cols << " cells\n";
        }
        const grid::Reduction rest{reduction.rowFactor / overview.rowStep,
                                   reduction.colFactor / overview.colStep};
        if (const Error error = readStrips(library, overview.band, values, name, settings, orientation, rest,
                                           declared.fileBytes, grid)) {
            return error;
        }
    } else {
        if (const std::string note = slowReadNote(name, declared); !note.empty() && settings.err != nullptr) {
            *settings.err << "morvane-render: " << printable(note) << "\n";
        }
        const Error error = reduction.reduces() && decimatedReadKeeps(library, band)
                                ? readDecimated(library, band, values, name, settings, orientation, reduction,
                                                declared.fileBytes, grid)
                                : readStrips(library, band, values, name, settings, orientation, reduction,
                                             declared.fileBytes, grid);
        if (error) {
            return error;
        }
    }
    grid.sourceRows = rows;
    grid.sourceCols = cols;
    grid.rowFactor = reduction.rowFactor;
    grid.colFactor = reduction.colFactor;
    if (georeference.present) {
        grid.ground = groundOf(library, dataset.get(), band, georeference, rows, grid);
    }
    return Error{};
}

}  // namespace morvane::readers
