#include "grid/VoidCells.h"

#include <cmath>

namespace morvane::grid {

bool fillVoidCells(HeightGrid& grid, std::string& error) {
    bool anyValid = false;
    bool anyVoid = false;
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
        return true;
    }
    if (!anyValid) {
        error = "no valid height: every cell is nodata or not a number";
        return false;
    }
    for (double& h : grid.heights) {
        if (!std::isfinite(h)) {
            h = lowest;
        }
    }
    return true;
}

}  // namespace morvane::grid
