#include "readers/raster/RasterReader.h"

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
#include "grid/reduction/GridReduction.h"
#include "readers/InputFormat.h"
#include "readers/raster/BandRead.h"
#include "readers/raster/GdalLibrary.h"
#include "readers/raster/Georeference.h"
#include "readers/raster/RasterBudget.h"
#include "readers/raster/RasterCompanions.h"
#include "readers/raster/RasterRows.h"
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

// The band's cells as heights reduced into `grid`: from an overview that gives the reduction
// with less reading, averaged by GDAL, or in strips.
Error readBand(const GdalLibrary& gdal, void* dataset, GDALRasterBandH band, const std::string& name,
               const ReadSettings& settings, const DeclaredRaster& declared, Orientation orientation,
               grid::Reduction reduction, grid::HeightGrid& grid) {
    const BandValues values = bandValues(gdal, band);
    const Overview overview =
        reduction.reduces() ? overviewFor(gdal, band, reduction, orientation) : Overview{};
    if (overview.band != nullptr) {
        // The overview's cells are whole blocks of the band's: the rest of the factors reduce it.
        DeclaredRaster smaller = declaredOf(gdal, dataset, overview.band);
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
        if (const Error error = readStrips(gdal, overview.band, values, name, settings, orientation, rest,
                                           declared.fileBytes, grid)) {
            return error;
        }
    } else {
        if (const std::string note = slowReadNote(name, declared); !note.empty() && settings.err != nullptr) {
            *settings.err << "morvane-render: " << printable(note) << "\n";
        }
        const Error error = reduction.reduces() && decimatedReadKeeps(gdal, band)
                                ? readDecimated(gdal, band, values, name, settings, orientation, reduction,
                                                declared.fileBytes, grid)
                                : readStrips(gdal, band, values, name, settings, orientation, reduction,
                                             declared.fileBytes, grid);
        if (error) {
            return error;
        }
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
    const grid::Reduction reduction = grid::reductionFor(rows, cols, settings.maxGrid);
    if (const Error error =
            readBand(library, dataset.get(), band, name, settings, declared, orientation, reduction, grid)) {
        return error;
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
