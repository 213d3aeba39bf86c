#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace morvane::bench {

// Writes the rolling surface of rows x cols heights that the frame and repaint benchmarks open, as
// a surface data file; false when it cannot be written.
inline bool writeRollingSurface(const std::string& path, int rows, int cols) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    std::fprintf(file, "0.4 1 0.7\n%d %d\n", rows, cols);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            const double u = 6.0 * i / rows;
            const double v = 6.0 * j / cols;
            std::fprintf(file, "%.3f ", 20 + 8 * std::sin(u) * std::cos(v) + 4 * std::sin(2 * v));
        }
        std::fputc('\n', file);
    }
    return std::fclose(file) == 0;
}

}  // namespace morvane::bench
