#pragma once

#include <cmath>
#include <sstream>
#include <string>

#include "grid/HeightGrid.h"

namespace morvane::test {

// A grid's size and heights as one line, void cells as "void": "2x3: 1 2 void 4 5 6".
inline std::string heightsOf(const grid::HeightGrid& grid) {
    std::ostringstream text;
    text << grid.rows << "x" << grid.cols << ":";
    for (const double h : grid.heights) {
        if (std::isnan(h)) {
            text << " void";
        } else {
            text << " " << h;
        }
    }
    return text.str();
}

}  // namespace morvane::test
