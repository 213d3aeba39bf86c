#pragma once

#include <string>
#include <vector>

// Round values to mark along a colour bar, for morvane-render's bar and the viewer page's alike.
namespace morvane::grid {

struct HeightTicks {
    // 1, 2 or 5 times a power of ten.
    double step = 0;
    // The multiples of step within the range, lowest first; 0 among them where the range holds it.
    std::vector<double> values;
};

// The finest round step that marks at most `most` values within lowest to highest (both finite,
// lowest not above highest); a range of one height is marked at that height alone.
HeightTicks roundTicks(double lowest, double highest, int most);

// A tick value as the bar writes it: as many decimals as the step needs, none for a whole step
// ("-200", "0.5", "1500"), an exponent for values beyond a million or steps below 1e-4.
std::string tickLabel(double value, double step);

}  // namespace morvane::grid
