#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/Point3.h"
#include "memory/FreshPages.h"

namespace morvane::grid {

// A grid of heights as one of the readers gives it, before the model is built from it.
struct HeightGrid {
    // Not cleared when made: the readers write every height they keep, and the memory is first
    // touched where they are written, on several cores when they are read so.
    using Heights = std::vector<double, UnclearedAllocator<double>>;

    // As the input states them; a count of 0 or less leaves the grid without heights.
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    // Row by row, rows x cols of them when both counts are above 0.
    Heights heights;
    // The light vector the input carries; inputs without one leave it empty.
    std::optional<Point3> light;
    // The size of the grid in the input, before any reduction.
    std::int64_t sourceRows = 0;
    std::int64_t sourceCols = 0;
    // The blocks of source cells averaged into one cell; 1 x 1 when the grid was not reduced.
    std::int64_t rowFactor = 1;
    std::int64_t colFactor = 1;

    bool empty() const { return rows <= 0 || cols <= 0; }
    double& at(std::int64_t row, std::int64_t col) {
        return heights[static_cast<std::size_t>(row * cols + col)];
    }
    double at(std::int64_t row, std::int64_t col) const {
        return heights[static_cast<std::size_t>(row * cols + col)];
    }
};

}  // namespace morvane::grid
