#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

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

// A grid of rows x cols heights, row by row, as read from a file of that size.
inline grid::HeightGrid gridOf(std::int64_t rows, std::int64_t cols, const std::vector<double>& heights) {
    grid::HeightGrid grid;
    grid.rows = rows;
    grid.cols = cols;
    grid.sourceRows = rows;
    grid.sourceCols = cols;
    grid.heights.assign(heights.begin(), heights.end());
    return grid;
}

}  // namespace morvane::test
