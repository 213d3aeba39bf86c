#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace morvane::test {

// The box around a picture's pixels that are not the background, and how it sits in the frame.
struct FrameBounds {
    int width = 0;
    int height = 0;
    int left = 0;
    int right = -1;  // inclusive
    int top = 0;
    int bottom = -1;
    std::int64_t drawn = 0;  // pixels that are not the background

    bool empty() const { return drawn == 0; }
    // The box's area as a fraction of the frame's.
    double fraction() const {
        return empty() ? 0
                       : static_cast<double>(right - left + 1) * static_cast<double>(bottom - top + 1) /
                             (static_cast<double>(width) * static_cast<double>(height));
    }
    // The box's centre from the frame's, as fractions of the frame's width and height.
    double offsetX() const { return ((left + right + 1) / 2.0 - width / 2.0) / width; }
    double offsetY() const { return ((top + bottom + 1) / 2.0 - height / 2.0) / height; }
    bool touchesEdge() const {
        return !empty() && (left == 0 || top == 0 || right == width - 1 || bottom == height - 1);
    }
};

// Pixels as 0x00BBGGRR values, row by row, width x height of them.
inline FrameBounds boundsOf(const std::vector<std::uint32_t>& pixels, int width, int height,
                            std::uint32_t background = 0xFFFFFF) {
    FrameBounds b;
    b.width = width;
    b.height = height;
    b.left = width;
    b.top = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)] != background) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                ++b.drawn;
            }
        }
    }
    if (b.empty()) {
        b.left = 0;
        b.top = 0;
    }
    return b;
}

// The --step options of the first view as standard error gives them ("... so after --step A=1
// --step B=-2"), as arguments; empty when it gives none.
inline std::vector<std::string> firstViewStepsIn(const std::string& err) {
    const std::string marker = " so after ";
    const std::size_t at = err.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    std::istringstream words(err.substr(at + marker.size(), err.find('\n', at) - at - marker.size()));
    std::vector<std::string> steps;
    for (std::string word; words >> word;) {
        steps.push_back(word);
    }
    return steps;
}

}  // namespace morvane::test
