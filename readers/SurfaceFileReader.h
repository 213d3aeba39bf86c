#pragma once

#include <string>

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "readers/InputFile.h"

namespace morvane::readers {

// Reads a surface data file by the viewer's own rules (the same number reader, the same header
// reader with its messages and its bound on grid points), with one difference that only a tool can
// afford: a file whose numbers stop early is an error, reported before any grid is built. Heights
// are kept as they are read, so memory stays in proportion to what the file holds, whatever its
// counts say.
Error readSurfaceFile(InputFile& input, grid::HeightGrid& grid);

}  // namespace morvane::readers
