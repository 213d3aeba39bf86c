#include "grid/relief/ReliefRule.h"

#include "grid/colour/HeightColours.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "parallel/Workers.h"

namespace morvane::grid {

namespace {

// A degree of the equator, and of a meridian near enough, on the WGS 84 ellipsoid.
constexpr double metresPerDegree = 6378137 * 3.141592653589793 / 180;

// Half the rise between two heights: finite for any two finite heights.
double halfStep(double a, double b) {
    return std::fabs(a / 2 - b / 2);
}

// The half steps between neighbours along rows and columns that are not 0, every stride-th of them,
// in the order of the pairs, row by row: those along the row, then those down to the next row. The
// pairs visited are taken piece by piece on the cores, each found from the one before, and the
// pieces' steps joined in order.
std::vector<double> halfStepsOf(const HeightGrid& grid) {
    const std::int64_t all = grid.rows * (grid.cols - 1) + (grid.rows - 1) * grid.cols;
    if (all <= 0) {
        return {};
    }
    const std::int64_t stride = (all + mostSteps - 1) / mostSteps;
    const std::int64_t visits = (all + stride - 1) / stride;
    const std::int64_t along = grid.cols - 1;
    const std::int64_t perRow = along + grid.cols;
    const std::int64_t grain = Workers::elementsPerPiece * 4;
    std::vector<std::vector<double>> parts(static_cast<std::size_t>((visits + grain - 1) / grain));
    Workers::shared().forRange(visits, grain, [&](std::int64_t begin, std::int64_t end) {
        std::vector<double>& steps = parts[static_cast<std::size_t>(begin / grain)];
        steps.reserve(static_cast<std::size_t>(end - begin));
        std::int64_t i = begin * stride / perRow;
        std::int64_t r = begin * stride % perRow;  // the pair's place in its row's pairs
        for (std::int64_t n = begin; n < end; ++n) {
            const bool across = r < along;
            const std::int64_t j = across ? r : r - along;
            const double step = across ? halfStep(grid.at(i, j), grid.at(i, j + 1))
                                       : halfStep(grid.at(i, j), grid.at(i + 1, j));
            if (step > 0) {
                steps.push_back(step);
            }
            r += stride;
            if (r >= perRow) {
                i += r / perRow;
                r %= perRow;
            }
        }
    });
    std::vector<double> steps;
    steps.reserve(static_cast<std::size_t>(visits));
    for (const std::vector<double>& part : parts) {
        steps.insert(steps.end(), part.begin(), part.end());
    }
    return steps;
}

// The value at place n of the steps in order, as std::nth_element puts it there. The steps are
// positive and finite, so that their bits order as they do: they are counted by their top 16 bits
// on the cores, and only those of the count the place falls in are then put in order.
double nthStep(const std::vector<double>& steps, std::size_t n) {
    constexpr std::size_t buckets = std::size_t{1} << 16;
    const auto bucketOf = [](double v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return static_cast<std::size_t>(bits >> 48);
    };
    const auto count = static_cast<std::int64_t>(steps.size());
    const std::int64_t grain = std::max<std::int64_t>(Workers::elementsPerPiece * 4, (count + 7) / 8);
    const auto pieces = static_cast<std::size_t>((count + grain - 1) / grain);
    std::vector<std::uint32_t> counts(pieces * buckets);
    Workers::shared().forRange(count, grain, [&](std::int64_t begin, std::int64_t end) {
        std::uint32_t* mine = counts.data() + static_cast<std::size_t>(begin / grain) * buckets;
        for (std::int64_t k = begin; k < end; ++k) {
            ++mine[bucketOf(steps[static_cast<std::size_t>(k)])];
        }
    });
    std::size_t bucket = 0;
    std::size_t before = 0;
    for (;; ++bucket) {
        std::size_t inBucket = 0;
        for (std::size_t p = 0; p < pieces; ++p) {
            inBucket += counts[p * buckets + bucket];
        }
        if (before + inBucket > n) {
            break;
        }
        before += inBucket;
    }
    std::vector<std::vector<double>> parts(pieces);
    Workers::shared().forRange(count, grain, [&](std::int64_t begin, std::int64_t end) {
        std::vector<double>& mine = parts[static_cast<std::size_t>(begin / grain)];
        for (std::int64_t k = begin; k < end; ++k) {
            const double v = steps[static_cast<std::size_t>(k)];
            if (bucketOf(v) == bucket) {
                mine.push_back(v);
            }
        }
    });
    std::vector<double> within;
    for (const std::vector<double>& part : parts) {
        within.insert(within.end(), part.begin(), part.end());
    }
    const auto place = within.begin() + static_cast<std::ptrdiff_t>(n - before);
    std::nth_element(within.begin(), place, within.end());
    return *place;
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
    const double steep = nthStep(steps, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(
                                            static_cast<double>(steps.size() - 1) * (1 - steepShare))));
    // That step laid at steepSlope: the span is halfSpan / steep such steps.
    double relief = steepSlope * halfSpan / steep;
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
