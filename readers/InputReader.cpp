#include "readers/InputReader.h"

#include <ostream>

#include "grid/GridReduction.h"
#include "readers/GdalLibrary.h"
#include "readers/InputFile.h"
#include "readers/InputFormat.h"
#include "readers/MatrixTextReader.h"
#include "readers/RasterReader.h"
#include "readers/SurfaceFileReader.h"

namespace morvane::readers {

bool readInput(const std::string& name, InputFormat asked, const ReadSettings& settings,
               grid::HeightGrid& grid, std::string& error) {
    InputFile input;
    if (!input.open(name, error)) {
        return false;
    }
    const InputFormat format = chooseInputFormat(asked, input);
    if (settings.band && format != InputFormat::Raster && format != InputFormat::Automatic && settings.err) {
        *settings.err << "morvane-render: --band is not used: " << name << " is not read as a raster\n";
    }
    switch (format) {
        case InputFormat::SurfaceFile:
            if (!readSurfaceFile(input, grid, error)) {
                return false;
            }
            grid.sourceRows = grid.rows;
            grid.sourceCols = grid.cols;
            grid::reduceGrid(grid, settings.maxGrid);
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
    if (asked == InputFormat::Automatic && gdalLibrary(unloaded) != nullptr && !rasterIdentified(name)) {
        error = name +
                ": unknown format: not a surface data file, matrix text or CSV, nor a raster that GDAL "
                "reads (--input-format chooses one)";
    }
    return false;
}

}  // namespace morvane::readers
