#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "errors/Error.h"
#include "geometry/Point3.h"
#include "grid/HeightGrid.h"
#include "grid/colour/HeightColours.h"

// A view's heights as bytes, as the page's program opens them (morvane_open_binary): the light's
// three doubles, the row and column counts as 32-bit unsigned integers, the heights row by row (a
// cell without data as NaN), then, for an input other than a surface data file, where its colours
// lie: the lowest and highest height of the scale and sea level (NaN for none). All little-endian.
// view.html carries these bytes, and the page's File > Open reads a file into them.
namespace morvane::grid {

// Where a grid's heights take a colour map's colours, whatever the map: the range and sea level of
// the heights as drawn (sea level is used by terrain only).
struct ColourPlace {
    HeightRange range;
    std::optional<double> seaLevel;
};

// The scale of a map over that place: sea level for terrain only.
HeightScale scaleOf(ColourMap map, const ColourPlace& place);

constexpr std::size_t gridBinaryHeader = 3 * sizeof(double) + 2 * sizeof(std::uint32_t);
constexpr std::size_t gridBinaryPlace = 3 * sizeof(double);

// The bytes of a grid (its voids as NaN), its light and, when given, its colours' place. The
// counts must fit 32 bits (the caller refuses a larger grid with its own reason).
std::vector<unsigned char> gridBinary(const HeightGrid& grid, Point3 light,
                                      const std::optional<ColourPlace>& place);

// The grid (light, counts and heights exactly; a NaN height stays NaN) and the place of some bytes;
// refused when they are cut short or do not match their counts, whatever the counts.
Error gridOfBinary(const unsigned char* bytes, std::int64_t length, HeightGrid& grid,
                   std::optional<ColourPlace>& place);

}  // namespace morvane::grid
