#include "grid/ReliefRule.h"

#include "grid/HeightColours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace morvane::grid {

namespace {

// A degree of the equator, and of a meridian near enough, on the WGS 84 ellipsoid.
constexpr double metresPerDegree = 6378137 * 3.141592653589793 / 180;

// Half the rise between two heights: finite for any two finite heights.
double halfStep(double a, double b) {
    return std::fabs(a / 2 - b / 2);
}

// The half steps between neighbours along rows and columns that are not 0, every stride-th of them.
std::vector<double> halfStepsOf(const HeightGrid& grid) {
    const std::int64_t all = grid.rows * (grid.cols - 1) + (grid.rows - 1) * grid.cols;
    const std::int64_t stride = (all + mostSteps - 1) / mostSteps;
    std::vector<double> steps;
    steps.reserve(static_cast<std::size_t>(std::min(all, mostSteps)));
    // The pairs in order, row by row: those along the row, then those down to the next row. Only
    // every stride-th is visited, found from the one before.
    const std::int64_t along = grid.cols - 1;
    const std::int64_t perRow = along + grid.cols;
    std::int64_t i = 0;
    std::int64_t r = 0;  // the pair's place in its row's pairs
    for (std::int64_t k = 0; k < all; k += stride) {
        const bool across = r < along;
        const std::int64_t j = across ? r : r - along;
        const double step =
            across ? halfStep(grid.at(i, j), grid.at(i, j + 1)) : halfStep(grid.at(i, j), grid.at(i + 1, j));
        if (step > 0) {
            steps.push_back(step);
        }
        r += stride;
        i += r / perRow;
        r %= perRow;
    }
    return steps;
}

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

CellSize groundCellSize(const GroundCells& ground) {
    if (ground.units == GroundCells::Units::Degrees) {
        const double latitude = ground.meanLatitude * 3.141592653589793 / 180;
        return {ground.width * metresPerDegree * std::cos(latitude), ground.height * metresPerDegree};
    }
    return {ground.width, ground.height};
}

std::optional<double> metresPerCell(const HeightGrid& grid) {
    if (!grid.ground || grid.ground->units == GroundCells::Units::Unknown || !grid.ground->heightsInMetres) {
        return std::nullopt;
    }
    const CellSize size = groundCellSize(*grid.ground);
    const double side = std::sqrt(size.alongRow * size.alongColumn);
    if (!(side > 0) || !std::isfinite(side)) {
        return std::nullopt;
    }
    return side;
}

std::string unearthlyHeights(const HeightGrid& grid) {
    if (!grid.ground || !grid.ground->heightsInMetres || grid.heights.empty()) {
        return {};
    }
    const auto [lowest, highest] = extremesOf(grid.heights);
    if (!(highest > 9000 || lowest < -11000)) {
        return {};
    }
    return "heights taken as metres reach " + formatted("%g", highest > 9000 ? highest : lowest) +
           " m, beyond any on Earth (9 km up, 11 km down); is their unit another?";
}

FittedRelief fitRelief(const HeightGrid& grid, double lowest, double highest, double exaggeration) {
    const double width = static_cast<double>(std::max(grid.rows, grid.cols) - 1);
    const double cap = reliefCap * width;
    // Half the span, finite however far apart the heights lie.
    const double halfSpan = highest / 2 - lowest / 2;
    std::vector<double> steps = halfStepsOf(grid);
    FittedRelief fitted;
    if (steps.empty() || !(halfSpan > 0)) {
        return fitted;
    }
    // The step that only the steepest share of steps exceeds.
    const auto steep =
        steps.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(steps.size() - 1) * (1 - steepShare));
    std::nth_element(steps.begin(), steep, steps.end());
    // That step laid at steepSlope: the span is halfSpan / *steep such steps.
    double relief = steepSlope * halfSpan / *steep;
    const std::optional<double> side = metresPerCell(grid);
    // The true relief, in cell widths (infinite where the span itself would be).
    const double trueRelief = side ? 2 * halfSpan / *side : 0;
    relief = std::min(std::max(relief, trueRelief), cap) * exaggeration;
    fitted.relief = std::isfinite(relief) ? relief : cap;
    const std::string within = "the steepest " + formatted("%g", steepShare * 100) +
                               "% of slopes at most 45 degrees, the relief at most " +
                               formatted("%g", reliefCap * 100) + "% of the longer side";
    // Said where the units give a true relief to weigh it against.
    if (side && trueRelief > 0 && std::isfinite(trueRelief)) {
        fitted.note = "relief drawn " + formatted("%.3g", fitted.relief / trueRelief) +
                      " times as tall as on the ground (" + within + ")";
    }
    return fitted;
}

}  // namespace morvane::grid
