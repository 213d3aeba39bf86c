#include "grid/colour/HeightTicks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "geometry/Conversion.h"

namespace morvane::grid {

namespace {

// The count of multiples of step from lowest to highest.
double multiplesWithin(double lowest, double highest, double step) {
    return std::floor(highest / step) - std::ceil(lowest / step) + 1;
}

}  // namespace

HeightTicks roundTicks(double lowest, double highest, int most) {
    HeightTicks ticks;
    most = std::max(most, 1);
    // Half the span: finite for any two finite heights.
    const double halfSpan = highest / 2 - lowest / 2;
    if (!(halfSpan > 0)) {
        ticks.values.push_back(lowest);
        return ticks;
    }
    // From a power of ten below the span's share of a tick, up by 1, 2, 5 until few enough.
    double power = std::pow(10.0, std::floor(std::log10(halfSpan) + std::log10(2.0 / most)) - 1);
    constexpr double factors[] = {1, 2, 5};
    for (int k = 0;; ++k) {
        const double step = factors[k % 3] * power;
        if (k % 3 == 2) {
            power *= 10;
        }
        if (std::isfinite(step) && step > 0 && multiplesWithin(lowest, highest, step) <= most) {
            ticks.step = step;
            break;
        }
        if (!std::isfinite(step)) {
            ticks.values.push_back(lowest);
            return ticks;
        }
    }
    const double first = std::ceil(lowest / ticks.step);
    const double last = std::floor(highest / ticks.step);
    for (double n = first; n <= last; ++n) {
        ticks.values.push_back(n * ticks.step);
    }
    if (ticks.values.empty()) {
        ticks.values.push_back(lowest);
    }
    return ticks;
}

std::string tickLabel(double value, double step) {
    char text[40];
    if (std::fabs(value) >= 1e6 || (step > 0 && step < 1e-4)) {
        std::snprintf(text, sizeof text, "%.3g", value);
    } else {
        const int decimals = step > 0 ? std::max(0, -toInt(std::floor(std::log10(step) + 1e-9))) : 3;
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    }
    // A value that rounds to zero is written as 0, without a sign.
    const std::string_view written(text);
    if (written.find_first_not_of("-0.") == std::string_view::npos) {
        return std::string(1, '0');
    }
    return std::string(written);
}

}  // namespace morvane::grid
