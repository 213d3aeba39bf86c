#pragma once

#include <optional>
#include <string>
#include <vector>

#include "errors/Error.h"
#include "geometry/Point3.h"
#include "grid/FirstView.h"
#include "grid/GridBinary.h"
#include "grid/HeightColours.h"
#include "grid/HeightGrid.h"
#include "grid/relief/Relief.h"

// A grid as read made into the surface that morvane-render and the page draw alike, in two steps,
// each giving the notes both say (one a line, each naming the input, without the program's name).
namespace morvane::grid {

// The light of inputs that carry none: the light of surf40.dat.
inline constexpr Point3 defaultLight{-0.8, 1, 0.5};

// The grid as read settled: a reduction said, its voids filled, a level surface (drawn, but said)
// said. Fails only where the voids cannot be filled, naming the input.
Error settleGrid(const std::string& name, HeightGrid& grid, std::vector<std::string>& notes);

// What shaping gives: the heights' range as read (before the relief was shaped), where the
// heights went, where they take a colour map's colours, and the clicks from the viewer's default
// view to the first view (none where it is not asked for).
struct ShapedSurface {
    HeightRange asRead;
    HeightMapping mapping;
    ColourPlace place;
    std::vector<ViewStep> firstView;
};

// A settled grid as the surface drawn: for an input other than a surface data file (one without
// its own light), square cells and its relief at the scale asked for, and, with `firstView` (and a
// relief other than the heights as read), turned north away.
ShapedSurface shapeSurface(const std::string& name, HeightGrid& grid, const ReliefSettings& relief,
                           bool firstView, std::vector<std::string>& notes);

// The input's own light, else the one asked for, else the default.
Point3 lightOf(const HeightGrid& grid, std::optional<Point3> asked);

// Said of a grid with no triangle: its picture is blank. Empty for a grid of at least 2 x 2.
std::string nothingToDrawNote(const std::string& name, const HeightGrid& grid);

// Where the heights of a grid as drawn take a map's colours. Shaping the relief maps every height
// by one increasing affine rule, and pads and resamples with heights of the grid, so a height's
// place in the range is the same either way: the range as read mapped, and sea level, 0 as read,
// where the mapping put it. A surface data file's heights (a grid with its own light) have no sea
// level: a map spans them whole.
ColourPlace colourPlaceOf(const HeightGrid& grid, HeightRange asRead, const HeightMapping& mapping);

// The range of the heights as read, before the relief is shaped: the source's when a reduction
// averaged its extremes away. The grid's voids are filled.
HeightRange rangeAsRead(const HeightGrid& grid);

}  // namespace morvane::grid
