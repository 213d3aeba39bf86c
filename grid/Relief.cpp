#include "grid/Relief.h"

#include <algorithm>
#include <cmath>

#include "geometry/Conversion.h"
#include "grid/GridReduction.h"

namespace morvane::grid {

namespace {

// A degree of the equator, and of a meridian near enough, on the WGS 84 ellipsoid.
constexpr double metresPerDegree = 6378137 * 3.141592653589793 / 180;

// A cell's ground size along a row (between columns) and along a column (between rows), in metres
// where the units say so, else in the ground's own units.
struct CellSize {
    double alongRow;
    double alongColumn;
};

CellSize cellSizeOf(const GroundCells& ground) {
    if (ground.units == GroundCells::Units::Degrees) {
        const double latitude = ground.meanLatitude * 3.141592653589793 / 180;
        return {ground.width * metresPerDegree * std::cos(latitude), ground.height * metresPerDegree};
    }
    return {ground.width, ground.height};
}

// The count of points at the coarser spacing that spans the same ground as `count` points at the
// finer one.
std::int64_t resampledCount(std::int64_t count, double fine, double coarse) {
    const double span = static_cast<double>(count - 1) * fine / coarse;
    return std::max<std::int64_t>(2, std::llround(span) + 1);
}

// The height at fractional position t (0 to count - 1) of `count` heights `stride` apart.
double interpolate(const double* first, std::int64_t stride, std::int64_t count, double t) {
    const auto k = std::min(static_cast<std::int64_t>(t), count - 2);
    const double u = t - static_cast<double>(k);
    return first[k * stride] * (1 - u) + first[(k + 1) * stride] * u;
}

void lowestAndHighest(const HeightGrid& grid, double& lowest, double& highest) {
    lowest = grid.heights.front();
    highest = lowest;
    for (const double h : grid.heights) {
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
    }
}

}  // namespace

void squareGroundCells(HeightGrid& grid) {
    if (!grid.ground || grid.rows < 2 || grid.cols < 2) {
        return;
    }
    GroundCells& ground = *grid.ground;
    const CellSize size = cellSizeOf(ground);
    if (!(size.alongRow > 0) || !(size.alongColumn > 0) ||
        std::fabs(size.alongRow / size.alongColumn - 1) < 1e-9) {
        return;
    }
    const bool columnsCloser = size.alongRow < size.alongColumn;
    const std::int64_t rows =
        columnsCloser ? grid.rows : resampledCount(grid.rows, size.alongColumn, size.alongRow);
    const std::int64_t cols =
        columnsCloser ? resampledCount(grid.cols, size.alongRow, size.alongColumn) : grid.cols;
    if (rows == grid.rows && cols == grid.cols) {
        return;
    }
    HeightGrid::Heights heights(static_cast<std::size_t>(rows * cols));
    const double rowStep = static_cast<double>(grid.rows - 1) / static_cast<double>(rows - 1);
    const double colStep = static_cast<double>(grid.cols - 1) / static_cast<double>(cols - 1);
    for (std::int64_t i = 0; i < rows; ++i) {
        for (std::int64_t j = 0; j < cols; ++j) {
            const auto k = static_cast<std::size_t>(i * cols + j);
            if (columnsCloser) {
                heights[k] = interpolate(&grid.at(i, 0), 1, grid.cols, static_cast<double>(j) * colStep);
            } else {
                heights[k] =
                    interpolate(&grid.at(0, j), grid.cols, grid.rows, static_cast<double>(i) * rowStep);
            }
        }
    }
    ground.width *= colStep;
    ground.height *= rowStep;
    grid.rows = rows;
    grid.cols = cols;
    grid.heights = std::move(heights);
}

void centreOnSquare(HeightGrid& grid, std::vector<std::string>& notes) {
    if (grid.rows < 2 || grid.cols < 2 || grid.rows == grid.cols) {
        return;
    }
    const std::int64_t longest = std::max(grid.rows, grid.cols);
    if (longest > largestSquareSide) {
        const std::int64_t factor = (longest + largestSquareSide - 1) / largestSquareSide;
        const std::int64_t rows = grid.rows;
        const std::int64_t cols = grid.cols;
        const std::int64_t rowFactor = grid.rowFactor * factor;
        const std::int64_t colFactor = grid.colFactor * factor;
        BlockAverager averager(rows, cols, Reduction{factor, factor});
        for (std::int64_t i = 0; i < rows; ++i) {
            averager.addRow(&grid.at(i, 0));
        }
        averager.finish(grid);
        // The blocks of the source, over both reductions.
        grid.rowFactor = rowFactor;
        grid.colFactor = colFactor;
        if (grid.ground) {
            grid.ground->width *= static_cast<double>(factor);
            grid.ground->height *= static_cast<double>(factor);
        }
        notes.push_back("reduced " + std::to_string(rows) + " x " + std::to_string(cols) + " to " +
                        std::to_string(grid.rows) + " x " + std::to_string(grid.cols) +
                        " by averaging blocks of " + std::to_string(factor) + " x " + std::to_string(factor) +
                        " cells, to centre it on a square of at most " + std::to_string(largestSquareSide) +
                        " x " + std::to_string(largestSquareSide) + " points");
        if (grid.rows == grid.cols) {
            return;
        }
    }
    const std::int64_t side = std::max(grid.rows, grid.cols);
    double lowest = 0;
    double highest = 0;
    lowestAndHighest(grid, lowest, highest);
    HeightGrid::Heights heights(static_cast<std::size_t>(side * side), lowest);
    const std::int64_t top = (side - grid.rows) / 2;
    const std::int64_t left = (side - grid.cols) / 2;
    for (std::int64_t i = 0; i < grid.rows; ++i) {
        std::copy_n(&grid.at(i, 0), grid.cols,
                    heights.begin() + static_cast<std::ptrdiff_t>((top + i) * side + left));
    }
    grid.rows = side;
    grid.cols = side;
    grid.heights = std::move(heights);
}

void mapHeights(HeightGrid& grid, const ReliefSettings& settings, std::vector<std::string>& notes) {
    if (grid.rows < 2 || grid.cols < 2) {
        return;
    }
    double lowest = 0;
    double highest = 0;
    lowestAndHighest(grid, lowest, highest);
    const double width = static_cast<double>(std::max(grid.rows, grid.cols) - 1);
    // The relief in cell widths.
    double relief = defaultReliefFraction * width;
    if (settings.scale == ReliefScale::True) {
        const bool metres =
            grid.ground && grid.ground->units != GroundCells::Units::Unknown && grid.ground->heightsInMetres;
        if (metres) {
            const CellSize size = cellSizeOf(*grid.ground);
            relief = (highest - lowest) / std::sqrt(size.alongRow * size.alongColumn);
        } else {
            notes.push_back(
                "--relief true needs a raster whose ground and heights are both metres; the relief "
                "spans " +
                std::to_string(toInt(defaultReliefFraction * 100)) + "% of the width instead");
        }
    }
    relief *= settings.exaggeration;
    // The viewer's rule draws the largest height 1.6 model heights up, or, with no height above 0,
    // the deepest as far down; half the column count as that height makes a unit one cell wide.
    const double half = static_cast<double>(grid.cols) / 2;
    const double span = highest - lowest;
    const double scale = span > 0 && std::isfinite(relief / span) ? relief / span : 0;
    if (relief <= half * (1 + 1e-9)) {
        // From the floor up, none above 0 (where a height rounded up would change the rule's scale).
        for (double& h : grid.heights) {
            h = std::min(-half + (h - lowest) * scale, 0.0);
        }
    } else {
        // From the top down: a relief taller than the floor is deep.
        for (double& h : grid.heights) {
            h = half - (highest - h) * scale;
        }
    }
}

void shapeRelief(HeightGrid& grid, const ReliefSettings& settings, std::vector<std::string>& notes) {
    if (settings.scale == ReliefScale::AsRead) {
        return;
    }
    squareGroundCells(grid);
    centreOnSquare(grid, notes);
    mapHeights(grid, settings, notes);
}

}  // namespace morvane::grid
