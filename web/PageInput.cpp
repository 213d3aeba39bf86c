#include "web/PageInput.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <optional>

#include "grid/reduction/GridReduction.h"
#include "readers/InputFile.h"
#include "readers/InputFormat.h"
#include "readers/ReadSettings.h"
#include "readers/SurfaceFileReader.h"
#include "readers/text/MatrixTextReader.h"
#include "readers/text/XyzReader.h"

namespace morvane::web {

// The base of the name, as the user's file chooser gives it; never a path out of the folder.
std::string baseName(const char* name) {
    std::string base = name ? name : "";
    const std::size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) {
        base.erase(0, slash + 1);
    }
    if (base.empty() || base == "." || base == "..") {
        base = "surface";
    }
    return base;
}

// The text inputs morvane-render reads, chosen as it chooses them; a raster needs GDAL, which the
// page has not.
Error readText(const std::string& name, grid::HeightGrid& grid) {
    readers::InputFile input;
    if (const Error error = input.open(name)) {
        return error;
    }
    if (const std::string_view container = readers::compressedContainer(input); !container.empty()) {
        return Error(name + ": " + std::string(container) + " is not opened: its contents may unpack to " +
                     "any size; unpack it first and read what it holds");
    }
    const readers::ReadSettings settings{};
    switch (readers::chooseInputFormat(readers::InputFormat::Automatic, input)) {
        case readers::InputFormat::SurfaceFile:
            if (Error error = readers::readSurfaceFile(input, grid)) {
                return error;
            }
            grid.sourceRows = grid.rows;
            grid.sourceCols = grid.cols;
            grid::reduceGrid(grid, settings.maxGrid);
            return Error{};
        case readers::InputFormat::MatrixText:
            return readers::readMatrixText(input, false, settings, grid);
        case readers::InputFormat::Csv:
            return readers::readMatrixText(input, true, settings, grid);
        case readers::InputFormat::Xyz:
            return readers::readXyz(input, settings, grid);
        case readers::InputFormat::Raster:
        case readers::InputFormat::Automatic:
            break;
    }
    return Error(name +
                 ": unknown format: not a surface data file, matrix text, CSV or gridded XYZ; a raster "
                 "(GeoTIFF, ...) becomes a page with morvane-render " +
                 name + " -o view.html");
}

// As morvane-render makes the surface of a grid read (grid/preparation/SurfacePreparation.h), at its first
// view and its default relief: its notes, one a line, how it was shaped and its light.
Error prepareGrid(const std::string& name, grid::HeightGrid& grid, std::string& notes,
                  grid::ShapedSurface& shaped, Point3& light) {
    std::vector<std::string> said;
    if (const Error error = grid::settleGrid(name, grid, said)) {
        return error;
    }
    shaped = grid::shapeSurface(name, grid, grid::ReliefSettings{}, true, said);
    light = grid::lightOf(grid, std::nullopt);
    if (std::string note = grid::nothingToDrawNote(name, grid); !note.empty()) {
        said.push_back(std::move(note));
    }
    for (const std::string& note : said) {
        notes += note + "\n";
    }
    return Error{};
}

// The view's binary heights of a prepared grid: the light, the counts, the heights and, for an
// input other than a surface data file, where its colours lie.
Error binaryOf(const grid::HeightGrid& grid, Point3 light, const grid::ColourPlace& place,
               std::vector<unsigned char>& bytes) {
    const std::int64_t rows = grid.empty() ? 0 : grid.rows;
    const std::int64_t cols = grid.empty() ? 0 : grid.cols;
    constexpr auto most = static_cast<std::int64_t>(grid::gridBinaryHeader + grid::gridBinaryPlace);
    if (rows > INT32_MAX || cols > INT32_MAX || rows * cols * 8 > INT32_MAX - most) {
        return Error("the grid of " + std::to_string(rows) + " x " + std::to_string(cols) +
                     " points is too large");
    }
    bytes =
        grid::gridBinary(grid, light, grid.light ? std::nullopt : std::optional<grid::ColourPlace>(place));
    return Error{};
}

// The bytes of a file put where the readers find them under its name; gives that name.
Error putFile(const char* folder, const char* bytes, int length, const char* name, std::string& base) {
    if (length < 0 || (bytes == nullptr && length > 0)) {
        return Error("no file");
    }
    mkdir(folder, 0700);
    base = baseName(name);
    const std::string path = std::string(folder) + "/" + base;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file || std::fwrite(bytes, 1, static_cast<std::size_t>(length), file.get()) !=
                     static_cast<std::size_t>(length)) {
        std::remove(path.c_str());
        return Error("cannot open '" + base + "': not enough memory");
    }
    return Error{};
}

}  // namespace morvane::web
