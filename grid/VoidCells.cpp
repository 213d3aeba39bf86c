/*
 * Finds the lowest finite height in one pass and writes it over the non-finite cells in a second.
 */
#include "grid/VoidCells.h"

#include <cmath>

namespace morvane::grid {

Error fillVoidCells(HeightGrid& grid) {
    bool anyValid = false;
    bool anyVoid = false;
    // The first finite height replaces this 0 whatever its sign, so heights of 5 and 9 give 5.
    double lowest = 0;
    for (const double h : grid.heights) {
        if (!std::isfinite(h)) {
            anyVoid = true;
        } else if (!anyValid || h < lowest) {
            lowest = h;
            anyValid = true;
        }
    }
    if (!anyVoid) {
        return Error{};
    }
    if (!anyValid) {
        return Error("no valid height: every cell is nodata or not a number");
    }
    for (double& h : grid.heights) {
        if (!std::isfinite(h)) {
            h = lowest;
        }
    }
    return Error{};
}

}  // namespace morvane::grid
