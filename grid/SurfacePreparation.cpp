/*
 * Places a grid's heights on a colour scale, by the grid as it stands if it carries a light, else
 * by the range as read, put through the mapping.
 */
#include "grid/SurfacePreparation.h"

namespace morvane::grid {

ColourPlace colourPlaceOf(const HeightGrid& grid, HeightRange asRead, const HeightMapping& mapping) {
    if (grid.light) {
        return {heightRange(grid), std::nullopt};
    }
    return {{mapping.apply(asRead.lowest), mapping.apply(asRead.highest)}, mapping.apply(0)};
}

HeightRange rangeAsRead(const HeightGrid& grid) {
    if (grid.sourceRange) {
        return {grid.sourceRange->lowest, grid.sourceRange->highest};
    }
    return heightRange(grid);
}

}  // namespace morvane::grid
