#pragma once

#include <cstdint>
#include <vector>

namespace morvane::readers {

// One axis of a grid given as points (gridded XYZ): the smallest coordinate, the step between
// grid lines, and their count.
struct GridAxis {
    // How far from a whole number of steps a coordinate may lie and still be on the grid:
    // coordinates written in decimal are a step's multiple only to the digits written.
    static constexpr double offGrid = 1e-3;
    // Far more grid lines than any grid the model draws, well within an int.
    static constexpr std::int32_t maxLines = std::int32_t{1} << 30;

    double first = 0;
    double step = 0;  // 0 when every coordinate is the same
    std::int64_t count = 1;

    // The grid line of a coordinate, from 0, or -1 when it is off the grid.
    std::int64_t index(double v) const;
};

// The axis coordinates make: its step is the commonest distance between two neighbouring
// coordinates (the smallest of the commonest), made exact over the whole span; the other
// distances must be whole multiples of it, which index() tells coordinate by coordinate. An axis
// of more than maxLines lines counts maxLines + 1.
GridAxis gridAxisOf(std::vector<double> values);

}  // namespace morvane::readers
