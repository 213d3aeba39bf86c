#include "readers/RasterReader.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "grid/GridReduction.h"
#include "readers/GdalLibrary.h"
#include "readers/Progress.h"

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
        // Reading never writes: no .aux.xml beside the input.
        gdal.CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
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

    void toHeights(double* values, std::int64_t count) const {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::int64_t j = 0; j < count; ++j) {
            double& v = values[j];
            if (hasNodata && v == nodata) {
                v = nan;
            } else if (scaled) {
                v = v * scale + offset;
            }
        }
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

// The input as a dataset of the allowed drivers that reads no other folder's files.
Error openDataset(const GdalLibrary& gdal, const std::string& name, Dataset& dataset) {
    const auto& drivers = allowedDrivers(gdal);
    gdal.CPLErrorReset();
    dataset = Dataset(gdal.GDALOpenEx(localPath(name).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                      const_cast<char**>(drivers.data()), nullptr, nullptr),
                      DatasetCloser{&gdal});
    if (!dataset) {
        return Error(name + ": not a raster that GDAL reads (" + gdalReason(gdal) + ")");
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

// Every row of the band, in strips of whole rows (a row wider than a strip in parts of one), as
// heights into the averager.
Error readStrips(const GdalLibrary& gdal, GDALRasterBandH band, const std::string& name,
                 const ReadSettings& settings, grid::BlockAverager& averager) {
    const std::int64_t rows = gdal.GDALGetRasterBandYSize(band);
    const std::int64_t cols = gdal.GDALGetRasterBandXSize(band);
    const BandValues values = bandValues(gdal, band);
    const std::int64_t stripCells = stripBytes / 8;
    const std::int64_t partCols = std::min(cols, stripCells);
    const std::int64_t stripRows = std::max<std::int64_t>(1, std::min(rows, stripCells / cols));
    std::vector<double> strip(static_cast<std::size_t>(stripRows * partCols));
    Progress progress(*settings.err, settings.showProgress, "reading " + name, static_cast<double>(rows));
    for (std::int64_t y = 0; y < rows; y += stripRows) {
        const std::int64_t n = std::min(stripRows, rows - y);
        for (std::int64_t x = 0; x < cols; x += partCols) {
            const std::int64_t width = std::min(partCols, cols - x);
            gdal.CPLErrorReset();
            if (gdal.GDALRasterIO(band, GF_Read, static_cast<int>(x), static_cast<int>(y),
                                  static_cast<int>(width), static_cast<int>(n), strip.data(),
                                  static_cast<int>(width), static_cast<int>(n), GDT_Float64, 0,
                                  0) != CE_None) {
                return Error(name + ": GDAL could not read row " + std::to_string(y + 1) + ": " +
                             gdalReason(gdal));
            }
            if (width == cols) {
                for (std::int64_t i = 0; i < n; ++i) {
                    double* row = strip.data() + i * cols;
                    values.toHeights(row, cols);
                    averager.addRow(row);
                }
            } else {
                values.toHeights(strip.data(), width);
                averager.addRowPart(strip.data(), width);
            }
        }
        progress.update(static_cast<double>(y + n));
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
                                        const_cast<char**>(drivers.data()), nullptr) != nullptr;
}

Error readRaster(InputFile& input, const ReadSettings& settings, grid::HeightGrid& grid) {
    grid = grid::HeightGrid{};
    if (const Error error = loadGdal()) {
        return error;
    }
    const GdalLibrary& library = gdal();
    const std::string name = input.name();
    Dataset dataset;
    if (const Error error = openDataset(library, name, dataset)) {
        return error;
    }
    GDALRasterBandH band = nullptr;
    if (const Error error = chooseBand(library, dataset.get(), name, settings, band)) {
        return error;
    }
    const std::int64_t rows = library.GDALGetRasterBandYSize(band);
    const std::int64_t cols = library.GDALGetRasterBandXSize(band);
    grid::BlockAverager averager(rows, cols, grid::reductionFor(rows, cols, settings.maxGrid));
    if (const Error error = readStrips(library, band, name, settings, averager)) {
        return error;
    }
    averager.finish(grid);
    grid.sourceRows = rows;
    grid.sourceCols = cols;
    return Error{};
}

}  // namespace morvane::readers
