#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "grid/HeightGrid.h"
#include "platform/Colour.h"

// Colour by height: the colour maps morvane-render offers, and the colour each triangle of a grid's
// model takes from the heights of its corners. Each map is a short table of control colours at
// fractions of the height range, interpolated linearly between them.
namespace morvane::grid {

enum class ColourMap {
    Green,    // the viewer's one green, whatever the height
    Terrain,  // blue sea, green lowlands, brown, white peaks (as gnuplot's and matplotlib's terrain),
              // hinged at sea level where it is given
    Viridis,  // the perceptually uniform map of matplotlib, dark blue to yellow
    Grey,     // dark grey to white
};

// The map of that name (green, terrain, viridis, grey); none for another name.
std::optional<ColourMap> colourMapNamed(std::string_view name);
const char* colourMapName(ColourMap map);

// The map's colour at the fraction t of the height range, 0 the lowest, 1 the highest (t is kept
// within them): each channel interpolated between the two control colours around t and truncated
// to a whole number.
platform::Colour colourAt(ColourMap map, double t);
// The fractions of the map's control colours, from 0 to 1: between two of them the map is linear.
std::vector<double> controlFractions(ColourMap map);

// The lowest and highest height of a grid, both finite (a grid whose voids are filled).
struct HeightRange {
    double lowest = 0;
    double highest = 0;
};
HeightRange heightRange(const HeightGrid& grid);
// The lowest and the highest of heights that are not empty, as std::minmax_element finds them.
HeightRange extremesOf(const HeightGrid::Heights& heights);

// Where a height lies in the range, from 0 to 1; a range of one height puts it in the middle.
double fractionOf(double height, HeightRange range);

// The fractions of terrain's table that sea and land take when it is hinged at sea level: the blues
// up to seaTop below it, the land's colours from landBottom up from it (the cyan to green between,
// a beach of the stretched map, is left out, so the coast is a plain edge).
constexpr double seaTop = 0.15;
constexpr double landBottom = 0.25;

// How heights take a map's colours: the range they span and, for terrain, where sea level (0 as
// read) lies in the same units. Terrain with a sea level puts the sea's blues below it, from the
// lowest height to sea level (or the highest, for all-sea data), and the land's colours from it up
// to the highest (from the lowest, for all-land data); without one, and for the other maps, the
// whole map spans the range.
struct HeightScale {
    ColourMap map = ColourMap::Green;
    HeightRange range;
    std::optional<double> seaLevel;
};

// The fraction of the map (as colourAt takes it) for a height.
double mapFractionOf(double height, const HeightScale& scale);
platform::Colour colourOfHeight(double height, const HeightScale& scale);

// The gradient of the scale from its lowest height (at 0) to its highest (at 1): where each of the
// map's control colours falls, in order, two at one place where sea meets land.
struct ColourStop {
    double at;
    platform::Colour colour;
};
std::vector<ColourStop> colourStops(const HeightScale& scale);

// The colour of every triangle of the model the grid's heights make, row by row of the triangle
// grid (row 2i the upper triangles of cell row i, with corners (i, j), (i, j + 1), (i + 1, j);
// row 2i + 1 the lower, with (i, j + 1), (i + 1, j + 1), (i + 1, j)): the map's colour at the mean
// of its three corners' heights, as the grid holds them. Empty for a grid of fewer than 2 x 2.
std::vector<platform::Colour> triangleColours(const HeightGrid& grid, const HeightScale& scale);
// The same for the whole map over the range, without a sea level.
std::vector<platform::Colour> triangleColours(const HeightGrid& grid, ColourMap map, HeightRange range);

}  // namespace morvane::grid
