#include "grid/relief/Relief.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "geometry/Conversion.h"
#include "grid/relief/ReliefRule.h"
#include "parallel/Workers.h"

namespace morvane::grid {

namespace {

// The count of points at the coarser spacing that spans the same ground as `count` points at the
// finer one.
std::int64_t resampledCount(std::int64_t count, double fine, double coarse) {
    const double span = static_cast<double>(count - 1) * fine / coarse;
    return std::max<std::int64_t>(2, std::llround(span) + 1);
}

// Where each of `count` points, resampled from `from` points over the same span, falls: between
// source points first[k] and first[k] + 1, at weight[k] of the way.
struct Resampling {
    std::vector<std::int64_t> first;
    std::vector<double> weight;
};

Resampling resamplingOf(std::int64_t from, std::int64_t count) {
    Resampling r;
    const double step = static_cast<double>(from - 1) / static_cast<double>(count - 1);
    for (std::int64_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) * step;
        const std::int64_t i = std::min(static_cast<std::int64_t>(t), from - 2);
        r.first.push_back(i);
        r.weight.push_back(t - static_cast<double>(i));
    }
    return r;
}

// A resampled point is without data when a source point it takes any weight from is.
std::vector<std::uint8_t> resampledVoids(const HeightGrid& grid, std::int64_t rows, std::int64_t cols,
                                         const Resampling& along, bool columnsCloser) {
    std::vector<std::uint8_t> voids(static_cast<std::size_t>(rows * cols));
    const auto voidAt = [&](std::int64_t i, std::int64_t j) {
        return grid.voids[static_cast<std::size_t>(i * grid.cols + j)];
    };
    const auto taken = [&](std::int64_t n, auto cell) {
        const auto k = along.first[static_cast<std::size_t>(n)];
        const double u = along.weight[static_cast<std::size_t>(n)];
        return static_cast<std::uint8_t>((u < 1 && cell(k)) || (u > 0 && cell(k + 1)));
    };
    for (std::int64_t i = 0; i < rows; ++i) {
        for (std::int64_t j = 0; j < cols; ++j) {
            voids[static_cast<std::size_t>(i * cols + j)] =
                columnsCloser ? taken(j, [&](std::int64_t k) { return voidAt(i, k) != 0; })
                              : taken(i, [&](std::int64_t k) { return voidAt(k, j) != 0; });
        }
    }
    return voids;
}

double between(double a, double b, double u) {
    return a * (1 - u) + b * u;
}

// Calls work(h) for every height of the grid, in pieces on several cores.
template <class F>
void forEachHeight(HeightGrid& grid, F work) {
    Workers::shared().forRange(static_cast<std::int64_t>(grid.heights.size()), Workers::elementsPerPiece,
                               [&](std::int64_t begin, std::int64_t end) {
                                   for (std::int64_t k = begin; k < end; ++k) {
                                       work(grid.heights[static_cast<std::size_t>(k)]);
                                   }
                               });
}

// The lowest and highest height: each piece's, then the pieces' in their order, so that the result
// is the single pass's (the first of equal extremes, +0 or -0 alike) whichever piece ends first.
void lowestAndHighest(const HeightGrid& grid, double& lowest, double& highest) {
    const auto count = static_cast<std::int64_t>(grid.heights.size());
    const std::int64_t grain = Workers::elementsPerPiece;
    // A piece not run on its own (one thread runs the range in one call) leaves its part empty.
    std::vector<std::optional<std::pair<double, double>>> parts(
        static_cast<std::size_t>((count + grain - 1) / grain));
    Workers::shared().forRange(count, grain, [&](std::int64_t begin, std::int64_t end) {
        double low = grid.heights[static_cast<std::size_t>(begin)];
        double high = low;
        for (std::int64_t k = begin; k < end; ++k) {
            low = std::min(low, grid.heights[static_cast<std::size_t>(k)]);
            high = std::max(high, grid.heights[static_cast<std::size_t>(k)]);
        }
        parts[static_cast<std::size_t>(begin / grain)] = {low, high};
    });
    lowest = parts.front()->first;
    highest = parts.front()->second;
    for (const auto& part : parts) {
        if (part) {
            lowest = std::min(lowest, part->first);
            highest = std::max(highest, part->second);
        }
    }
}

}  // namespace

void squareGroundCells(HeightGrid& grid) {
    if (!grid.ground || grid.rows < 2 || grid.cols < 2) {
        return;
    }
    GroundCells& ground = *grid.ground;
    const CellSize size = groundCellSize(ground);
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
    const Resampling along = columnsCloser ? resamplingOf(grid.cols, cols) : resamplingOf(grid.rows, rows);
    Workers::shared().forRange(rows, Workers::rowsPerPiece(cols), [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
            double* out = heights.data() + i * cols;
            if (columnsCloser) {
                const double* row = &grid.at(i, 0);
                for (std::int64_t j = 0; j < cols; ++j) {
                    const auto k = along.first[static_cast<std::size_t>(j)];
                    out[j] = between(row[k], row[k + 1], along.weight[static_cast<std::size_t>(j)]);
                }
            } else {
                const auto k = along.first[static_cast<std::size_t>(i)];
                const double u = along.weight[static_cast<std::size_t>(i)];
                const double* above = &grid.at(k, 0);
                const double* below = &grid.at(k + 1, 0);
                for (std::int64_t j = 0; j < cols; ++j) {
                    out[j] = between(above[j], below[j], u);
                }
            }
        }
    });
    ground.width *= colStep;
    ground.height *= rowStep;
    if (!grid.voids.empty()) {
        grid.voids = resampledVoids(grid, rows, cols, along, columnsCloser);
    }
    grid.rows = rows;
    grid.cols = cols;
    grid.heights = std::move(heights);
}

HeightMapping::HeightMapping(double lowest, double highest, double scale, double half, bool fromTop,
                             bool halved)
    : from_(fromTop ? From::Top : From::Floor),
      lowest_(lowest),
      highest_(highest),
      scale_(scale),
      half_(half),
      halved_(halved) {}

double HeightMapping::apply(double h) const {
    switch (from_) {
        case From::Floor: {
            // From the floor up, none above 0 (where a height rounded up would change the rule's scale).
            const double rise = halved_ ? h / 2 - lowest_ / 2 : h - lowest_;
            return std::min(-half_ + rise * scale_, 0.0);
        }
        case From::Top: {
            // From the top down: a relief taller than the floor is deep.
            const double fall = halved_ ? highest_ / 2 - h / 2 : highest_ - h;
            return half_ - fall * scale_;
        }
        case From::Unchanged:
            break;
    }
    return h;
}

HeightMapping mapHeights(HeightGrid& grid, const ReliefSettings& settings, std::vector<std::string>& notes) {
    if (grid.rows < 2 || grid.cols < 2) {
        return {};
    }
    double lowest = 0;
    double highest = 0;
    lowestAndHighest(grid, lowest, highest);
    // Heights far apart (1e308 and -1e308) are measured by halves, whose differences stay finite.
    const bool halved = !std::isfinite(highest - lowest);
    const double span = halved ? highest / 2 - lowest / 2 : highest - lowest;
    // The relief in cell widths.
    FittedRelief fitted = fitRelief(grid, lowest, highest, settings.exaggeration);
    double relief = fitted.relief;
    if (settings.scale == ReliefScale::True) {
        const std::optional<double> side = metresPerCell(grid);
        const double trueRelief = side ? (halved ? 2 : 1) * span / *side * settings.exaggeration : 0;
        if (side && std::isfinite(trueRelief)) {
            relief = trueRelief;
            fitted.note.clear();
        } else {
            notes.push_back(
                "--relief true needs a raster whose ground and heights are both metres; the relief is "
                "fitted to the data instead");
        }
    }
    if (!fitted.note.empty()) {
        notes.push_back(fitted.note);
    }
    // The viewer's rule draws the largest height 1.6 model heights up, or, with no height above 0,
    // the deepest as far down; half the column count as that height makes a unit one cell wide.
    const double half = static_cast<double>(grid.cols) / 2;
    const double scale = span > 0 && std::isfinite(relief / span) ? relief / span : 0;
    const HeightMapping mapping(lowest, highest, scale, half, relief > half * (1 + 1e-9), halved);
    forEachHeight(grid, [&mapping](double& h) { h = mapping.apply(h); });
    return mapping;
}

HeightMapping shapeRelief(HeightGrid& grid, const ReliefSettings& settings, std::vector<std::string>& notes) {
    if (settings.scale == ReliefScale::AsRead) {
        return {};
    }
    squareGroundCells(grid);
    return mapHeights(grid, settings, notes);
}

}  // namespace morvane::grid
