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
// offered, whatever the input says.
constexpr const char* allowed[] = {
    "GTiff", "AAIGrid", "GRASSASCIIGrid", "HFA", "USGSDEM", "SRTMHGT",
    "GSAG",  "GSBG",    "GS7BG",          "XYZ", "BT",      "ISG",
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

}  // namespace

bool rasterIdentified(const std::string& name) {
    std::string ignored;
    const GdalLibrary* library = gdalLibrary(ignored);
    if (library == nullptr) {
        return false;
    }
    const GdalLibrary& gdal = *library;
    const auto& drivers = allowedDrivers(gdal);
    gdal.CPLErrorReset();
    return gdal.GDALIdentifyDriverEx(localPath(name).c_str(), GDAL_OF_RASTER,
                                     const_cast<char**>(drivers.data()), nullptr) != nullptr;
}

bool readRaster(InputFile& input, const ReadSettings& settings, grid::HeightGrid& grid, std::string& error) {
    grid = grid::HeightGrid{};
    const GdalLibrary* library = gdalLibrary(error);
    if (library == nullptr) {
        return false;
    }
    const GdalLibrary& gdal = *library;
    const auto& drivers = allowedDrivers(gdal);
    const std::string name = input.name();
    gdal.CPLErrorReset();
    std::unique_ptr<void, DatasetCloser> dataset(
        gdal.GDALOpenEx(localPath(name).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                        const_cast<char**>(drivers.data()), nullptr, nullptr),
        DatasetCloser{library});
    if (!dataset) {
        error = name + ": not a raster that GDAL reads (" + gdalReason(gdal) + ")";
        return false;
    }
    std::string other;
    if (!readsOnlyBeside(gdal, dataset.get(), name, other)) {
        error = name + ": refused: the raster reads another file, '" + other +
                "'; only files in the input's own folder are read";
        return false;
    }
    const int bands = gdal.GDALGetRasterCount(dataset.get());
    const int bandNumber = settings.band.value_or(1);
    if (bandNumber < 1 || bandNumber > bands) {
        error = name + ": no band " + std::to_string(bandNumber) + ": the raster has " +
                std::to_string(bands) + (bands == 1 ? " band" : " bands");
        return false;
    }
    GDALRasterBandH band = gdal.GDALGetRasterBand(dataset.get(), bandNumber);
    const std::int64_t rows = gdal.GDALGetRasterBandYSize(band);
    const std::int64_t cols = gdal.GDALGetRasterBandXSize(band);
    if (rows <= 0 || cols <= 0) {
        error = name + ": the raster has no cells";
        return false;
    }
    if (rows * cols > maxRasterCells) {
        error = name + ": the raster is too large: " + std::to_string(rows) + " x " + std::to_string(cols) +
                " cells, at most " + std::to_string(maxRasterCells);
        return false;
    }
    int hasNodata = 0;
    const double nodata = gdal.GDALGetRasterNoDataValue(band, &hasNodata);
    int hasScale = 0;
    int hasOffset = 0;
    const double scale = gdal.GDALGetRasterScale(band, &hasScale);
    const double offset = gdal.GDALGetRasterOffset(band, &hasOffset);
    const bool scaled = (hasScale != 0 && scale != 1.0) || (hasOffset != 0 && offset != 0.0);

    grid::BlockAverager averager(rows, cols, grid::reductionFor(rows, cols, settings.maxGrid));
    // Rows are read in strips of whole rows; a row wider than a strip is read in parts of one.
    const std::int64_t stripCells = stripBytes / 8;
    const std::int64_t partCols = std::min(cols, stripCells);
    const std::int64_t stripRows = std::max<std::int64_t>(1, std::min(rows, stripCells / cols));
    std::vector<double> strip(static_cast<std::size_t>(stripRows * partCols));
    Progress progress(*settings.err, settings.showProgress, "reading " + name, static_cast<double>(rows));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto heights = [&](double* values, std::int64_t count) {
        for (std::int64_t j = 0; j < count; ++j) {
            double& v = values[j];
            if (hasNodata != 0 && v == nodata) {
                v = nan;
            } else if (scaled) {
                v = v * scale + offset;
            }
        }
    };
    for (std::int64_t y = 0; y < rows; y += stripRows) {
        const std::int64_t n = std::min(stripRows, rows - y);
        for (std::int64_t x = 0; x < cols; x += partCols) {
            const std::int64_t width = std::min(partCols, cols - x);
            gdal.CPLErrorReset();
            if (gdal.GDALRasterIO(band, GF_Read, static_cast<int>(x), static_cast<int>(y),
                                  static_cast<int>(width), static_cast<int>(n), strip.data(),
                                  static_cast<int>(width), static_cast<int>(n), GDT_Float64, 0,
                                  0) != CE_None) {
                error = name + ": GDAL could not read row " + std::to_string(y + 1) + ": " + gdalReason(gdal);
                return false;
            }
            if (width == cols) {
                for (std::int64_t i = 0; i < n; ++i) {
                    double* row = strip.data() + i * cols;
                    heights(row, cols);
                    averager.addRow(row);
                }
            } else {
                heights(strip.data(), width);
                averager.addRowPart(strip.data(), width);
            }
        }
        progress.update(static_cast<double>(y + n));
    }
    averager.finish(grid);
    grid.sourceRows = rows;
    grid.sourceCols = cols;
    return true;
}

}  // namespace morvane::readers
