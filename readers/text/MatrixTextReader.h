#pragma once

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "readers/InputFile.h"
#include "readers/ReadSettings.h"

namespace morvane::readers {

// Reads a plain matrix of numbers (as gnuplot and numpy write it) or CSV: one grid row per line,
// in the file's order (gnuplot's `matrix` convention: the first line is the grid's first row, the
// first value of a line its first column), the numbers separated by blanks, tabs, commas or
// semicolons (a line end may be CR LF). '#' starts a comment that runs to the end of its line;
// blank lines are skipped. In CSV the first line may be a header: names (a line without any
// number) or the column numbers 0, 1, 2, ... that pandas writes; an empty first field in the
// header marks the first column as an index (pandas' to_csv), which is not a height. An empty
// field between commas, NA (R's missing value), nan and inf are void cells. Rows of different
// lengths and decimal commas (1,5) are errors that name the line.
//
// The file is read twice: once to check it and learn its size, once to take the heights into the
// grid, reduced on the way when it is too large, so the whole source grid is never held.
Error readMatrixText(InputFile& input, bool csv, const ReadSettings& settings, grid::HeightGrid& grid);

}  // namespace morvane::readers
