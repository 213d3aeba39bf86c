#pragma once

#include "grid/HeightGrid.h"

namespace morvane::fuzz {

// What --write-dat promises: the grid that is drawn (its voids filled first, as the tool fills
// them before it writes), written as a surface data file and read back, gives the same counts,
// light and heights, bit for bit. Aborts on any difference; a grid without one valid height is
// left alone, as the tool refuses it.
void checkRoundTrip(grid::HeightGrid grid);

}  // namespace morvane::fuzz
