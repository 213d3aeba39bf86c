#pragma once

#include <functional>
#include <string>

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "readers/ReadSettings.h"

namespace morvane::readers {

using RasterRead = std::function<Error(const ReadSettings&, grid::HeightGrid&)>;

// Runs `read` (which loads GDAL and reads the raster `name`) in a child process under limits of
// memory and CPU time, and takes the grid, the files read and what was said on standard error back
// through a pipe. A child ended by a signal or a limit fails with one line naming the file and what
// ended it.
Error readInChild(const std::string& name, const ReadSettings& settings, grid::HeightGrid& grid,
                  const RasterRead& read);

}  // namespace morvane::readers
