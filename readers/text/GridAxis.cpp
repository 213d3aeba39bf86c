#include "readers/text/GridAxis.h"

#include <algorithm>
#include <cmath>

#include "geometry/Conversion.h"

namespace morvane::readers {

namespace {

// How far apart two coordinates may be and still be one written two ways: closer than this is
// rounding, not a step.
double rounding(double a, double b) {
    return std::max(std::fabs(a), std::fabs(b)) * 1e-10;
}

}  // namespace

std::int64_t GridAxis::index(double v) const {
    if (step == 0) {
        return std::fabs(v - first) <= rounding(v, first) ? 0 : -1;
    }
    const double t = (v - first) / step;
    const double whole = std::round(t);
    return std::fabs(t - whole) <= offGrid ? toInt(whole) : -1;
}

GridAxis gridAxisOf(std::vector<double> values) {
    GridAxis axis;
    if (values.empty()) {
        return axis;
    }
    std::sort(values.begin(), values.end());
    axis.first = values.front();
    const double span = values.back() - values.front();
    std::vector<double> distances;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double d = values[i] - values[i - 1];
        if (d > rounding(values[i], values[i - 1])) {
            distances.push_back(d);
        }
    }
    if (distances.empty()) {
        return axis;  // one coordinate: a grid of one line
    }
    std::sort(distances.begin(), distances.end());
    double commonest = distances.front();
    std::size_t most = 0;
    for (std::size_t i = 0; i < distances.size();) {
        std::size_t j = i;
        while (j < distances.size() && distances[j] - distances[i] <= distances[i] * GridAxis::offGrid) {
            ++j;
        }
        if (j - i > most) {
            most = j - i;
            commonest = distances[i];
        }
        i = j;
    }
    // A span of whole steps makes the step exact over it; any other has a coordinate off the grid.
    const double steps = span / commonest;
    const bool whole = std::fabs(steps - std::round(steps)) <= GridAxis::offGrid;
    const double lines = whole ? std::round(steps) : std::floor(steps);
    if (!(lines < GridAxis::maxLines)) {
        axis.step = commonest;
        axis.count = std::int64_t{GridAxis::maxLines} + 1;
        return axis;
    }
    axis.step = whole ? span / lines : commonest;
    axis.count = toInt(lines) + 1;
    return axis;
}

}  // namespace morvane::readers
