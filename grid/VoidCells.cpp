/*
 * Gives cells without a finite height a value and carries the marks of where they were on to the
 * triangles. Filling goes first, since it overwrites the non-finite heights and leaves the marks
 * as their only trace; counting and flagging triangles read just those marks.
 */
#include "grid/VoidCells.h"

#include <algorithm>
#include <cmath>

namespace morvane::grid {

Error fillVoidCells(HeightGrid& grid) {
    bool anyValid = false;
    bool anyVoid = false;
    double lowest = 0;
    for (const double h : grid.heights) {
        if (!std::isfinite(h)) {
            // The first finite height is taken whatever its size, so the starting 0 never becomes
            // the floor of a grid lying wholly above it.
            anyVoid = true;
        } else if (!anyValid || h < lowest) {
            lowest = h;
            anyValid = true;
        }
    }
    grid.voids.clear();
    if (!anyVoid) {
        return Error{};
    }
    if (!anyValid) {
        return Error("no valid height: every cell is nodata or not a number");
    }
    grid.voids.assign(grid.heights.size(), 0);
    for (std::size_t k = 0; k < grid.heights.size(); ++k) {
        if (!std::isfinite(grid.heights[k])) {
            grid.heights[k] = lowest;
            grid.voids[k] = 1;
        }
    }
    return Error{};
}

std::int64_t voidCount(const HeightGrid& grid) {
    return std::count(grid.voids.begin(), grid.voids.end(), std::uint8_t{1});
}

std::vector<std::uint8_t> voidTriangles(const HeightGrid& grid) {
    // Marks that do not number rows x cols cannot be matched to cells, so they flag no triangle.
    if (grid.voids.empty() || grid.rows < 2 || grid.cols < 2 ||
        grid.voids.size() != static_cast<std::size_t>(grid.rows * grid.cols)) {
        return {};
    }
    const std::int64_t cols = grid.cols;
    const std::int64_t perRow = cols - 1;
    // Two rows of triangles per row of cells: 3 x 4 points give 4 rows of 3, 12 flags.
    std::vector<std::uint8_t> out(static_cast<std::size_t>((2 * grid.rows - 2) * perRow));
    for (std::int64_t i = 0; i + 1 < grid.rows; ++i) {
        const std::uint8_t* top = grid.voids.data() + i * cols;
        const std::uint8_t* below = top + cols;
        std::uint8_t* upper = out.data() + 2 * i * perRow;
        std::uint8_t* lower = upper + perRow;
        for (std::int64_t j = 0; j < perRow; ++j) {
            upper[j] = top[j] | top[j + 1] | below[j];
            lower[j] = top[j + 1] | below[j + 1] | below[j];
        }
    }
    return out;
}

}  // namespace morvane::grid
