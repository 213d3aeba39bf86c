#include "readers/InputReader.h"

#include <ostream>

#include "errors/Printable.h"
#include "grid/reduction/GridReduction.h"
#include "readers/InputFile.h"
#include "readers/InputFormat.h"
#include "readers/SurfaceFileReader.h"
#include "readers/raster/GdalLibrary.h"
#include "readers/raster/RasterReader.h"
#include "readers/raster/helper/RasterEnvironment.h"
#include "readers/raster/helper/RasterSandbox.h"
#include "readers/text/MatrixTextReader.h"
#include "readers/text/XyzReader.h"

namespace morvane::readers {

namespace {

// A surface data file is held whole as the viewer holds it, then reduced.
Error readSurface(InputFile& input, const ReadSettings& settings, grid::HeightGrid& grid) {
    if (Error error = readSurfaceFile(input, grid)) {
        return error;
    }
    grid.sourceRows = grid.rows;
    grid.sourceCols = grid.cols;
    grid::reduceGrid(grid, settings.maxGrid);
    return Error{};
}

// What a raster that GDAL does not read fails with: when the format was not asked for and GDAL
// does not know the file either, the format is the reason, unless GDAL cannot be loaded at all, or
// a setting of the environment has left GDAL's formats out.
Error rasterFailure(Error error, const std::string& name, InputFormat asked) {
    if (loadGdal() || rasterIdentified(name)) {
        return error;
    }
    if (const std::string leftOut = formatsLeftOut(); !leftOut.empty()) {
        return Error(name + ": not a raster that GDAL reads" + leftOut);
    }
    if (asked == InputFormat::Automatic) {
        return Error(name +
                     ": unknown format: not a surface data file, matrix text or CSV, nor a raster that GDAL "
                     "reads (--input-format chooses one)");
    }
    return error;
}

// Matrix text that fails where an ESRI ASCII grid (often named .txt) has its header: the raster
// reader reads it.
Error asciiGridHint(Error error, InputFile& input, InputFormat asked) {
    if (asked == InputFormat::Automatic && looksLikeAsciiGrid(input)) {
        return Error(error.message() + " (it looks like an ESRI ASCII grid: --input-format raster reads it)");
    }
    return error;
}

// Every raster, a container's included, is read by the one function that starts the helper when
// the settings ask for it.
Error readAsRaster(InputFile& input, InputFormat asked, const ReadSettings& settings,
                   grid::HeightGrid& grid) {
    return settings.rasterInChild ? readRasterInChild(input, asked, settings, grid)
                                  : readRasterInput(input, asked, settings, grid);
}

}  // namespace

Error readInput(const std::string& name, InputFormat asked, const ReadSettings& settings,
                grid::HeightGrid& grid) {
    InputFile input;
    if (const Error error = input.open(name)) {
        // GDAL's names for a file inside a container are not files: the container itself is.
        if (name.starts_with("/vsigzip/") || name.starts_with("/vsizip/")) {
            return Error(name + ": a GDAL virtual path is not read: name the .gz or .zip file itself, with " +
                         "--unpack");
        }
        return error;
    }
    if (const std::string_view container = compressedContainer(input); !container.empty()) {
        // Only GDAL reads through a container: the text readers take the file itself.
        if (!settings.unpack) {
            return Error(name + ": " + std::string(container) +
                         " is not opened: its contents may unpack to " +
                         "any size; --unpack opens a raster in it, its unpacked size bounded");
        }
        if (asked != InputFormat::Automatic && asked != InputFormat::Raster) {
            return Error(name + ": --unpack opens rasters only: unpack " + std::string(container) +
                         " of text first and read what it holds");
        }
        if (settings.format != nullptr) {
            *settings.format = InputFormat::Raster;
        }
        return readAsRaster(input, InputFormat::Raster, settings, grid);
    }
    const InputFormat format = chooseInputFormat(asked, input);
    if (settings.format != nullptr) {
        *settings.format = format == InputFormat::Automatic ? InputFormat::Raster : format;
    }
    if (settings.band && format != InputFormat::Raster && format != InputFormat::Automatic && settings.err) {
        *settings.err << "morvane-render: --band is not used: " << printable(name)
                      << " is not read as a raster\n";
    }
    switch (format) {
        case InputFormat::SurfaceFile:
            return readSurface(input, settings, grid);
        case InputFormat::MatrixText:
            if (Error error = readMatrixText(input, false, settings, grid)) {
                return asciiGridHint(std::move(error), input, asked);
            }
            return Error{};
        case InputFormat::Csv:
            return readMatrixText(input, true, settings, grid);
        case InputFormat::Xyz:
            return readXyz(input, settings, grid);
        case InputFormat::Raster:
        case InputFormat::Automatic:
            break;
    }
    return readAsRaster(input, asked, settings, grid);
}

Error readRasterInput(InputFile& input, InputFormat asked, const ReadSettings& settings,
                      grid::HeightGrid& grid) {
    if (Error error = readRaster(input, settings, grid)) {
        return rasterFailure(std::move(error), input.name(), asked);
    }
    return Error{};
}

}  // namespace morvane::readers
