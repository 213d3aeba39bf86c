#include "writers/VisibleFills.h"

#include <algorithm>

#include "parallel/Workers.h"
#include "platform/rasterizer/Rasterizer.h"

namespace morvane::writers {

std::vector<bool> visibleFills(const platform::Window& window) {
    const std::size_t count = window.fills.size();
    std::vector<bool> visible(count, false);
    if (count == 0 || window.width <= 0 || window.height <= 0) {
        return visible;
    }
    // Each pixel holds 1 + the number of the last fill that covered it, 0 where none did; the
    // numbers of a frame's fills are far below 2^32 (every fill is a triangle of a grid within the
    // model's bound).
    std::vector<platform::Colour> owners(static_cast<std::size_t>(window.width) *
                                         static_cast<std::size_t>(window.height));
    const platform::PixelFrame frame{owners.data(), window.width, window.height};
    // In pieces of the list, in order, so that the numbered copy stays small beside the list.
    constexpr std::size_t piece = std::size_t{1} << 16;
    std::vector<platform::Fill> numbered;
    numbered.reserve(std::min(piece, count));
    for (std::size_t begin = 0; begin < count; begin += piece) {
        const std::size_t end = std::min(count, begin + piece);
        numbered.clear();
        for (std::size_t k = begin; k < end; ++k) {
            numbered.push_back(window.fills[k]);
            numbered.back().colour = static_cast<platform::Colour>(k + 1);
        }
        platform::rasterizeFills(frame, numbered.data(), numbered.size(), Workers::shared());
    }
    for (const platform::Colour owner : owners) {
        if (owner != 0) {
            visible[owner - 1] = true;
        }
    }
    return visible;
}

}  // namespace morvane::writers
