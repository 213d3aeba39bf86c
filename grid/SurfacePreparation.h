#pragma once

#include "grid/GridBinary.h"
#include "grid/HeightColours.h"
#include "grid/HeightGrid.h"
#include "grid/Relief.h"

// A grid as read made into the surface that morvane-render and the page draw alike.
namespace morvane::grid {

// Where the heights of a grid as drawn take a map's colours. Shaping the relief maps every height
// by one increasing affine rule, and pads and resamples with heights of the grid, so a height's
// place in the range is the same either way: the range as read (the source's, before a reduction
// averaged its extremes away) mapped, and sea level, 0 as read, where the mapping put it. A
// surface data file's heights (a grid with its own light) have no sea level: a map spans them
// whole.
ColourPlace colourPlaceOf(const HeightGrid& grid, HeightRange asRead, const HeightMapping& mapping);

// The range of the heights as read, before the relief is shaped: the source's when a reduction
// averaged its extremes away. The grid's voids are filled.
HeightRange rangeAsRead(const HeightGrid& grid);

}  // namespace morvane::grid
