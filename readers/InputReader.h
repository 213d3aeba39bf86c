#pragma once

#include <string>

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "readers/InputFile.h"
#include "readers/InputFormat.h"
#include "readers/ReadSettings.h"

namespace morvane::readers {

// Reads the named input with the reader its format asks for (the one asked for, or the one the
// file's name and content choose), reduced to fit the model and the settings' limit.
Error readInput(const std::string& name, InputFormat asked, const ReadSettings& settings,
                grid::HeightGrid& grid);

// The raster reader's part of readInput, in this process, its failure said as readInput says it.
Error readRasterInput(InputFile& input, InputFormat asked, const ReadSettings& settings,
                      grid::HeightGrid& grid);

}  // namespace morvane::readers
