/*
 * Loads one band of a raster file into a HeightGrid through GDAL, averaging blocks of cells when
 * the raster is too large. The driver list is built on first use and both entry points pass it to
 * GDAL, so a refused format is neither identified nor opened. readRaster checks the band and the
 * size, then reads strips of rows as doubles, turns nodata cells into NaN, applies scale and
 * offset, and feeds each row to the BlockAverager, which fills the grid at the end. The last GDAL
 * error is reset before identifying, opening and reading, since gdalReason takes whatever message
 * GDAL left last.
 */
#include "render/RasterReader.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "render/GridReduction.h"
#include "render/Progress.h"

namespace morvane::render {

namespace {

// Drivers that read other files or servers named inside the input, or data named by a
// connection string rather than a file.
constexpr const char* refused[] = {
    "VRT",    "WMS", "WMTS", "WCS", "DAAS",    "PLMOSAIC",      "EEDAI",      "OGCAPI", "STACTA",
    "STACIT", "NGW", "HTTP", "MEM", "DERIVED", "POSTGISRASTER", "RASTERLITE", "GTI",
};

// Bytes of one strip of rows read at a time.
constexpr std::int64_t stripBytes = std::int64_t{16} << 20;

// Folds ASCII letters only, so the result does not depend on the locale.
bool equalsNoCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        const char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (x != y) {
            return false;
        }
    }
    // The loop also ends when one name runs out, so "GTI" does not equal "GTiff": one side is at
    // its end and the other at 'f'.
    return *a == *b;
}

// The raster drivers GDAL may use, once per run.
const std::vector<const char*>& allowedDrivers() {
    // The initialiser of a local static runs once, even when several threads arrive together.
    static const std::vector<const char*> drivers = [] {
        // GDAL's own messages are taken with CPLGetLastErrorMsg and said once, by the tool.
        CPLSetErrorHandler(CPLQuietErrorHandler);
        GDALAllRegister();
        // Reading never writes: no .aux.xml beside the input.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        std::vector<const char*> names;
        for (int i = 0; i < GDALGetDriverCount(); ++i) {
            GDALDriverH driver = GDALGetDriver(i);
            const char* name = GDALGetDriverShortName(driver);
            // Drivers without the raster capability, such as vector-only ones, are left out.
            if (GDALGetMetadataItem(driver, GDAL_DCAP_RASTER, nullptr) == nullptr) {
                continue;
            }
            bool allowed = true;
            for (const char* r : refused) {
                allowed = allowed && !equalsNoCase(name, r);
            }
            if (allowed) {
                names.push_back(name);
            }
        }
        // GDAL finds the end of the list by its null pointer.
        names.push_back(nullptr);
        return names;
    }();
    return drivers;
}

// A path GDAL takes as a plain local file: it gives special meaning to names that start with
// "/vsi" and to prefixes such as "NETCDF:"; "./" and "/." keep the same file without them.
std::string localPath(const std::string& name) {
    // "/vsizip/a.tif" becomes "/./vsizip/a.tif" and "NETCDF:a.nc" becomes "./NETCDF:a.nc"; other
    // absolute paths pass unchanged.
    if (!name.empty() && name[0] == '/') {
        return name.starts_with("/vsi") ? "/." + name : name;
    }
    return "./" + name;
}

std::string gdalReason() {
    const char* message = CPLGetLastErrorMsg();
    return message != nullptr && message[0] != '\0' ? message : "GDAL gave no reason";
}

struct DatasetCloser {
    void operator()(void* dataset) const { GDALClose(dataset); }
};

}  // namespace

bool rasterIdentified(const std::string& name) {
    const auto& drivers = allowedDrivers();
    CPLErrorReset();
    return GDALIdentifyDriverEx(localPath(name).c_str(), GDAL_OF_RASTER, const_cast<char**>(drivers.data()),
                                nullptr) != nullptr;
}

bool readRaster(InputFile& input, const ReadSettings& settings, HeightGrid& grid, std::string& error) {
    // A failed read leaves an empty grid, not the caller's earlier one.
    grid = HeightGrid{};
    const auto& drivers = allowedDrivers();
    const std::string name = input.name();
    CPLErrorReset();
    std::unique_ptr<void, DatasetCloser> dataset(
        GDALOpenEx(localPath(name).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                   const_cast<char**>(drivers.data()), nullptr, nullptr));
    if (!dataset) {
        error = name + ": not a raster that GDAL reads (" + gdalReason() + ")";
        return false;
    }
    const int bands = GDALGetRasterCount(dataset.get());
    if (settings.band < 1 || settings.band > bands) {
        error = name + ": no band " + std::to_string(settings.band) + ": the raster has " +
                std::to_string(bands) + (bands == 1 ? " band" : " bands");
        return false;
    }
    GDALRasterBandH band = GDALGetRasterBand(dataset.get(), settings.band);
    const std::int64_t rows = GDALGetRasterBandYSize(band);
    const std::int64_t cols = GDALGetRasterBandXSize(band);
    if (rows <= 0 || cols <= 0) {
        error = name + ": the raster has no cells";
        return false;
    }
    // GDAL gives both sizes as int, so the 64-bit product cannot overflow.
    if (rows * cols > maxRasterCells) {
        error = name + ": the raster is too large: " + std::to_string(rows) + " x " + std::to_string(cols) +
                " cells, at most " + std::to_string(maxRasterCells);
        return false;
    }
    int hasNodata = 0;
    const double nodata = GDALGetRasterNoDataValue(band, &hasNodata);
    int hasScale = 0;
    int hasOffset = 0;
    const double scale = GDALGetRasterScale(band, &hasScale);
    const double offset = GDALGetRasterOffset(band, &hasOffset);
    // False for a scale of 1 with an offset of 0, so such bands skip the arithmetic.
    const bool scaled = (hasScale != 0 && scale != 1.0) || (hasOffset != 0 && offset != 0.0);

    BlockAverager averager(rows, cols, reductionFor(rows, cols, settings.maxGrid));
    // A cell takes 8 bytes as a double: 10000 columns give 16777216 / 80000 = 209 rows a strip.
    // Above 2097152 columns the quotient is 0 and the strip is one row.
    const std::int64_t stripRows = std::max<std::int64_t>(1, std::min(rows, stripBytes / (cols * 8)));
    std::vector<double> strip(static_cast<std::size_t>(stripRows * cols));
    Progress progress(*settings.err, settings.showProgress, "reading " + name, static_cast<double>(rows));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::int64_t y = 0; y < rows; y += stripRows) {
        // The last strip may be shorter: 500 rows in strips of 209 are read as 209, 209 and 82.
        const std::int64_t n = std::min(stripRows, rows - y);
        CPLErrorReset();
        if (GDALRasterIO(band, GF_Read, 0, static_cast<int>(y), static_cast<int>(cols), static_cast<int>(n),
                         strip.data(), static_cast<int>(cols), static_cast<int>(n), GDT_Float64, 0,
                         0) != CE_None) {
            error = name + ": GDAL could not read row " + std::to_string(y + 1) + ": " + gdalReason();
            return false;
        }
        for (std::int64_t i = 0; i < n; ++i) {
            double* row = strip.data() + i * cols;
            for (std::int64_t j = 0; j < cols; ++j) {
                double& v = row[j];
                // Nodata is given in stored values, so it is compared before scaling. A NaN nodata
                // equals nothing, but its cells are NaN already and stay so through the scaling.
                if (hasNodata != 0 && v == nodata) {
                    v = nan;
                } else if (scaled) {
                    v = v * scale + offset;
                }
            }
            averager.addRow(row);
        }
        progress.update(static_cast<double>(y + n));
    }
    averager.finish(grid);
    // The size before reduction, which run() reports beside the reduced one.
    grid.sourceRows = rows;
    grid.sourceCols = cols;
    return true;
}

}  // namespace morvane::render
