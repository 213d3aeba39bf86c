/*
 * Builds the text in one string, the light and the counts first and then the heights, with append
 * turning each real into digits.
 */
#include "writers/SurfaceFileWriter.h"

#include <charconv>

namespace morvane::writers {

namespace {

void append(std::string& text, double value) {
    char digits[32];  // the longest shortest form of a double has 24 characters
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    // to_chars writes no terminating zero, so result.ptr alone marks the end of the digits.
    text.append(digits, result.ptr);
}

}  // namespace

std::string surfaceFileText(const grid::HeightGrid& grid, Point3 light) {
    std::string text;
    append(text, light.x);
    text += ' ';
    append(text, light.y);
    text += ' ';
    append(text, light.z);
    text += '\n' + std::to_string(grid.rows) + ' ' + std::to_string(grid.cols) + '\n';
    // An empty grid ends after its counts line.
    if (grid.empty()) {
        return text;
    }
    // Eight characters a height is an estimate; longer numbers only make the string grow again.
    text.reserve(text.size() + grid.heights.size() * 8);
    for (std::int64_t i = 0; i < grid.rows; ++i) {
        for (std::int64_t j = 0; j < grid.cols; ++j) {
            if (j > 0) {
                text += ' ';
            }
            append(text, grid.at(i, j));
        }
        text += '\n';
    }
    return text;
}

}  // namespace morvane::writers
