#include "readers/RasterReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <vector>

#include "grid/GridReduction.h"
#include "readers/GdalLibrary.h"
#include "readers/Progress.h"
#include "readers/RasterBudget.h"
#include "readers/RasterCompanions.h"

namespace morvane::readers {

namespace {

// The drivers of single-file elevation formats: none of them reads another file or a server
// named inside the input. Drivers that do (VRT, MRF, ENVI, PDS, web services, ...) are never
// offered, whatever the input says. Gridded XYZ has its own reader.
constexpr const char* allowed[] = {
    "GTiff", "AAIGrid", "GRASSASCIIGrid", "HFA", "USGSDEM", "SRTMHGT", "GSAG", "GSBG", "GS7BG", "BT", "ISG",
};

// Bytes of one strip of rows read at a time.
constexpr std::int64_t stripBytes = std::int64_t{16} << 20;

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

// Whether every file the dataset reads is a plain file in the input's own folder.
bool readsOnlyBeside(const GdalLibrary& gdal, void* dataset, const std::string& name, std::string& other) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path folder = fs::weakly_canonical(fs::absolute(name, ignored), ignored).parent_path();
    char** files = gdal.GDALGetFileList(dataset);
    bool beside = true;
    for (char** f = files; f != nullptr && *f != nullptr && beside; ++f) {
        const std::string file = *f;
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

std::string gdalReason(const GdalLibrary& gdal) {
    const char* message = gdal.CPLGetLastErrorMsg();
    return message != nullptr && message[0] != '\0' ? message : "GDAL gave no reason";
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

// The input as a dataset of the allowed drivers that reads no other folder's files.
Error openDataset(const GdalLibrary& gdal, const std::string& name, Dataset& dataset) {
    const auto& drivers = allowedDrivers(gdal);
    gdal.CPLErrorReset();
    // With verbose errors GDAL says why no driver took the file, too.
    dataset = Dataset(
        gdal.GDALOpenEx(localPath(name).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                        const_cast<char**>(drivers.data()), nullptr, nullptr),
        DatasetCloser{&gdal});
    if (!dataset) {
        // Taken first: identifying the format clears GDAL's last message.
        const std::string reason = gdalReason(gdal);
        const std::string other = otherFormat(gdal, name);
        if (!other.empty()) {
            return Error(name + ": " + other + " is not read, by design: an input is one file of an " +
                         "elevation format (make a GeoTIFF of it: gdal_translate " + name + " OUT.tif)");
        }
        return Error(name + ": not a raster that GDAL reads (" + reason + ")");
    }
    std::string other;
    if (!readsOnlyBeside(gdal, dataset.get(), name, other)) {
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
        *settings.err << "morvane-render: " << name << ": " << bands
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

// Reads cells of the band as doubles and, with a mask, the mask's bytes for them.
struct BandReader {
    const GdalLibrary& gdal;
    GDALRasterBandH band;
    GDALRasterBandH mask;

    bool read(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t n, double* values,
              std::vector<unsigned char>& maskBytes) const {
        gdal.CPLErrorReset();
        if (gdal.GDALRasterIO(band, GF_Read, static_cast<int>(x), static_cast<int>(y),
                              static_cast<int>(width), static_cast<int>(n), values, static_cast<int>(width),
                              static_cast<int>(n), GDT_Float64, 0, 0) != CE_None) {
            return false;
        }
        if (mask == nullptr) {
            return true;
        }
        maskBytes.resize(static_cast<std::size_t>(width * n));
        if (gdal.GDALRasterIO(mask, GF_Read, static_cast<int>(x), static_cast<int>(y),
                              static_cast<int>(width), static_cast<int>(n), maskBytes.data(),
                              static_cast<int>(width), static_cast<int>(n), GDT_Byte, 0, 0) != CE_None) {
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
};

// The rows that cannot be read, counted from 1 in the file's order: from the first that fails to
// the last of the run of failing rows after it.
std::string unreadRows(const BandReader& reader, std::int64_t rows, std::int64_t cols, std::int64_t partCols,
                       std::vector<double>& buffer, std::string& reason) {
    std::vector<unsigned char> maskBytes;
    const auto rowReads = [&](std::int64_t y) {
        for (std::int64_t x = 0; x < cols; x += partCols) {
            if (!reader.read(x, y, std::min(partCols, cols - x), 1, buffer.data(), maskBytes)) {
                return false;
            }
        }
        return true;
    };
    std::int64_t first = 0;
    while (first < rows && rowReads(first)) {
        ++first;
    }
    if (first == rows) {
        return "a strip of rows";  // each row alone reads: the strip failed as a whole
    }
    reason = gdalReason(reader.gdal);
    std::int64_t last = first;
    while (last + 1 < rows && !rowReads(last + 1)) {
        ++last;
    }
    if (first == last) {
        return "row " + std::to_string(first + 1) + " of " + std::to_string(rows);
    }
    return "rows " + std::to_string(first + 1) + " to " + std::to_string(last + 1) + " of " +
           std::to_string(rows);
}

// Every row of the band, in strips of whole rows (a row wider than a strip in parts of one), as
// heights into the averager, in the order the orientation asks for. The strips are those of the
// file's own order, taken from the last when the rows are reversed.
Error readStrips(const GdalLibrary& gdal, GDALRasterBandH band, const std::string& name,
                 const ReadSettings& settings, Orientation orientation, grid::BlockAverager& averager) {
    const std::int64_t rows = gdal.GDALGetRasterBandYSize(band);
    const std::int64_t cols = gdal.GDALGetRasterBandXSize(band);
    const BandValues values = bandValues(gdal, band);
    const BandReader reader{gdal, band, maskOf(gdal, band)};
    const std::int64_t stripCells = stripBytes / 8;
    const std::int64_t partCols = std::min(cols, stripCells);
    const std::int64_t stripRows = std::max<std::int64_t>(1, std::min(rows, stripCells / cols));
    const std::int64_t strips = (rows + stripRows - 1) / stripRows;
    std::vector<double> strip(static_cast<std::size_t>(stripRows * partCols));
    std::vector<unsigned char> maskBytes;
    Progress progress(*settings.err, settings.showProgress, "reading " + name, static_cast<double>(rows));
    const auto failed = [&] {
        std::string reason;
        const std::string which = unreadRows(reader, rows, cols, partCols, strip, reason);
        return Error(name + ": GDAL could not read " + which + ": " +
                     (reason.empty() ? gdalReason(gdal) : reason));
    };
    std::int64_t done = 0;
    for (std::int64_t s = 0; s < strips; ++s) {
        const std::int64_t y = (orientation.reverseRows ? strips - 1 - s : s) * stripRows;
        const std::int64_t n = std::min(stripRows, rows - y);
        if (partCols == cols) {
            if (!reader.read(0, y, cols, n, strip.data(), maskBytes)) {
                return failed();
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
                averager.addRow(row);
            }
        } else {
            // One row a strip, in parts from the west.
            for (std::int64_t p = 0; p < cols; p += partCols) {
                const std::int64_t width = std::min(partCols, cols - p);
                const std::int64_t x = orientation.reverseCols ? cols - p - width : p;
                if (!reader.read(x, y, width, 1, strip.data(), maskBytes)) {
                    return failed();
                }
                if (const std::int64_t col = values.toHeights(strip.data(), width); col >= 0) {
                    return values.overflow(name, y, x + col);
                }
                if (orientation.reverseCols) {
                    std::reverse(strip.data(), strip.data() + width);
                }
                averager.addRowPart(strip.data(), width);
            }
        }
        done += n;
        progress.update(static_cast<double>(done));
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
    if (const Error error = checkRasterCompanions(name)) {
        return error;
    }
    Dataset dataset;
    if (const Error error = openDataset(library, name, dataset)) {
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
    if (const Error error = checkRasterBudget(name, declaredOf(library, dataset.get(), band))) {
        return error;
    }
    const std::int64_t rows = library.GDALGetRasterBandYSize(band);
    const std::int64_t cols = library.GDALGetRasterBandXSize(band);
    Georeference georeference;
    georeference.present = library.GDALGetGeoTransform(dataset.get(), georeference.transform) == CE_None;
    Orientation orientation;
    if (const Error error = orientationOf(name, georeference, orientation)) {
        return error;
    }
    grid::BlockAverager averager(rows, cols, grid::reductionFor(rows, cols, settings.maxGrid));
    if (const Error error = readStrips(library, band, name, settings, orientation, averager)) {
        return error;
    }
    averager.finishWithSource(grid);
    if (georeference.present) {
        grid.ground = groundOf(library, dataset.get(), band, georeference, rows, grid);
    }
    return Error{};
}

}  // namespace morvane::readers
