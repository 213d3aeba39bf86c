#pragma once

#include <optional>
#include <string_view>

#include "readers/InputFile.h"

namespace morvane::readers {

// The kinds of input the tool reads; Automatic chooses by the file's content and extension.
enum class InputFormat { Automatic, SurfaceFile, MatrixText, Csv, Xyz, Raster };

// The format of an input: the one asked for, else a surface data file by the extension .dat,
// gridded XYZ by .xyz or by its content whatever its name (lines of three numbers whose x and y
// lie on a regular grid, one of them repeating), else by the extension (.csv CSV, .txt matrix
// text), else by its content: three numbers and then two whole numbers on the next line make a
// surface data file, lines of numbers make matrix text (CSV when the first line holds a header
// and commas or semicolons), and anything else goes to GDAL. Leaves the file at its start.
InputFormat chooseInputFormat(InputFormat asked, InputFile& input);

// Whether the file begins as an ESRI ASCII grid does, with a header word such as "ncols" (which
// matrix text cannot read). Leaves the file at its start.
bool looksLikeAsciiGrid(InputFile& input);

// The kind of compressed container the file is, by its first bytes or its name ("a gzip file",
// "a zip archive"); empty for any other file. GDAL would unpack one whole on the way to its
// contents, whatever size they unpack to. Leaves the file at its start.
std::string_view compressedContainer(InputFile& input);

// The name of a format in --input-format and in messages.
const char* inputFormatName(InputFormat format);

// The format of that name; none for a name that is no format's.
std::optional<InputFormat> inputFormatNamed(std::string_view name);

}  // namespace morvane::readers
