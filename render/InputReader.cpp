/*
 * Opens the input, settles its format and passes it to the matching reader, which fills the grid
 * or sets the error. Raster reading is also the fallback when no format was recognised.
 */
#include "render/InputReader.h"

#include <ostream>

#include "render/GdalLibrary.h"
#include "render/GridReduction.h"
#include "render/InputFile.h"
#include "render/InputFormat.h"
#include "render/MatrixTextReader.h"
#include "render/RasterReader.h"
#include "render/SurfaceFileReader.h"

namespace morvane::render {

bool readInput(const Options& options, const ReadSettings& settings, HeightGrid& grid, std::string& error) {
    InputFile input;
    if (!input.open(options.input, error)) {
        return false;
    }
    const InputFormat format = chooseInputFormat(options.inputFormat, input);
    // Automatic is left out because it goes to the raster reader below, where a band may apply.
    // Without a stream in settings.err the note is dropped and reading goes on.
    if (options.band && format != InputFormat::Raster && format != InputFormat::Automatic && settings.err) {
        *settings.err << "morvane-render: --band is not used: " << options.input
                      << " is not read as a raster\n";
    }
    switch (format) {
        case InputFormat::SurfaceFile:
            if (!readSurfaceFile(input, grid, error)) {
                return false;
            }
            // Stored before reduceGrid, which may shrink rows and cols; afterwards the input's own
            // size would be lost.
            grid.sourceRows = grid.rows;
            grid.sourceCols = grid.cols;
            reduceGrid(grid, settings.maxGrid);
            return true;
        case InputFormat::MatrixText:
            return readMatrixText(input, false, settings, grid, error);
        case InputFormat::Csv:
            return readMatrixText(input, true, settings, grid, error);
        case InputFormat::Raster:
        case InputFormat::Automatic:
            break;
    }
    if (readRaster(input, settings, grid, error)) {
        return true;
    }
    // A GDAL that cannot be loaded is the reason given, not the format.
    std::string unloaded;
    // Replaces the raster reader's error only when the user chose no format, GDAL loads and it
    // does not identify the file; otherwise that reader's more exact reason stands.
    if (options.inputFormat == InputFormat::Automatic && gdalLibrary(unloaded) != nullptr &&
        !rasterIdentified(options.input)) {
        error = options.input +
                ": unknown format: not a surface data file, matrix text or CSV, nor a raster that GDAL "
                "reads (--input-format chooses one)";
    }
    return false;
}

}  // namespace morvane::render
