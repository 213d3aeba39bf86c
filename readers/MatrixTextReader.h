#pragma once

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "readers/InputFile.h"
#include "readers/ReadSettings.h"

namespace morvane::readers {

// Reads a plain matrix of numbers (as gnuplot and numpy write it) or CSV: one grid row per line,
// the numbers separated by blanks, tabs or commas (a line end may be CR LF). '#' starts a comment
// that runs to the end of its line; blank lines are skipped. In CSV the first line may be a header
// (any line with a field that is not a number). An empty field between commas and the words nan
// and inf are void cells. Rows of different lengths are an error that names the line.
//
// The file is read twice: once to check it and learn its size, once to take the heights into the
// grid, reduced on the way when it is too large, so the whole source grid is never held.
Error readMatrixText(InputFile& input, bool csv, const ReadSettings& settings, grid::HeightGrid& grid);

}  // namespace morvane::readers
