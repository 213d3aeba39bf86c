#pragma once

#include <functional>
#include <sstream>
#include <string>

#include "geometry/Point3.h"

namespace morvane::test {

// A surface file: the light, the counts, then one line per grid row.
inline std::string gridText(int rows, int cols, Point3 light, const std::function<double(int, int)>& height) {
    std::ostringstream out;
    out.precision(17);
    out << light.x << ' ' << light.y << ' ' << light.z << '\n' << rows << ' ' << cols << '\n';
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            out << (j == 0 ? "" : " ") << height(i, j);
        }
        out << '\n';
    }
    return out.str();
}

// The small example surface: light (0, 1, 1), 3 rows, 2 columns, heights 10 to 60.
inline const std::string exampleText = "0 1 1\n3 2\n10 20\n30 40\n50 60\n";

// Uneven integer heights, so that no two facets share a plane and none passes through the origin.
inline double bumpyHeight(int i, int j) {
    return 10 + ((i * 7 + j * 13) % 17) + 0.25 * i;
}

inline std::string bumpyGrid(int rows, int cols) {
    return gridText(rows, cols, Point3{0.3, 1, 0.6}, bumpyHeight);
}

}  // namespace morvane::test
