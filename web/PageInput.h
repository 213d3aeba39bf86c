#pragma once

#include <string>
#include <vector>

#include "errors/Error.h"
#include "geometry/Point3.h"
#include "grid/HeightGrid.h"
#include "grid/preparation/SurfacePreparation.h"

// The page's File > Open before the view: a file's bytes put where the readers find them, read as
// morvane-render reads text inputs, prepared as it prepares a grid, and as the view's heights.
namespace morvane::web {

// The base of the name, as the user's file chooser gives it; never a path out of the folder.
std::string baseName(const char* name);

// The text inputs morvane-render reads, chosen as it chooses them; a raster needs GDAL, which the
// page has not.
Error readText(const std::string& name, grid::HeightGrid& grid);

// As morvane-render makes the surface of a grid read (grid/preparation/SurfacePreparation.h), at its first
// view and its default relief: its notes, one a line, how it was shaped and its light.
Error prepareGrid(const std::string& name, grid::HeightGrid& grid, std::string& notes,
                  grid::ShapedSurface& shaped, Point3& light);

// The view's binary heights of a prepared grid (grid/binary/GridBinary.h); a grid the program cannot
// address at once is refused.
Error binaryOf(const grid::HeightGrid& grid, Point3 light, const grid::ColourPlace& place,
               std::vector<unsigned char>& bytes);

// The bytes of a file put in `folder` under the base of its name; gives that name.
Error putFile(const char* folder, const char* bytes, int length, const char* name, std::string& base);

}  // namespace morvane::web
