#include "writers/VisibleFills.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "parallel/Workers.h"
#include "platform/rasterizer/Rasterizer.h"

namespace morvane::writers {

namespace {

// The owners are found a band of rows at a time, so that a large frame costs a band's memory, not
// its whole area.
constexpr std::int64_t bandPixels = std::int64_t{1} << 22;

// The fill moved up by `top` rows, as the band's own frame sees it: the fill rule is the same for
// corners moved by whole pixels. False when a corner would leave the int32 range.
bool movedUp(platform::Fill& fill, std::int32_t top) {
    for (platform::WindowPoint& corner : fill.corners) {
        const std::int64_t y = std::int64_t{corner.y} - top;
        if (y < std::numeric_limits<std::int32_t>::min()) {
            return false;
        }
        corner.y = static_cast<std::int32_t>(y);
    }
    return true;
}

}  // namespace

std::vector<bool> visibleFills(const platform::Window& window) {
    const std::size_t count = window.fills.size();
    std::vector<bool> visible(count, false);
    if (count == 0 || window.width <= 0 || window.height <= 0) {
        return visible;
    }
    const std::int32_t bandRows =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(bandPixels / window.width, 1, window.height));
    // Each pixel holds 1 + the number of the last fill that covered it, 0 where none did; the
    // numbers of a frame's fills are far below 2^32 (every fill is a triangle of a grid within the
    // model's bound).
    std::vector<platform::Colour> owners(static_cast<std::size_t>(window.width) *
                                         static_cast<std::size_t>(bandRows));
    // In pieces of the list, in order, so that the numbered copy stays small beside the list.
    constexpr std::size_t piece = std::size_t{1} << 16;
    std::vector<platform::Fill> numbered;
    numbered.reserve(std::min(piece, count));
    for (std::int32_t top = 0; top < window.height; top += bandRows) {
        const std::int32_t rows = std::min(bandRows, window.height - top);
        const std::size_t pixels = static_cast<std::size_t>(window.width) * static_cast<std::size_t>(rows);
        std::fill_n(owners.begin(), pixels, platform::Colour{0});
        const platform::PixelFrame frame{owners.data(), window.width, rows};
        for (std::size_t begin = 0; begin < count; begin += piece) {
            const std::size_t end = std::min(count, begin + piece);
            numbered.clear();
            for (std::size_t k = begin; k < end; ++k) {
                platform::Fill fill = window.fills[k];
                if (!movedUp(fill, top)) {
                    // Kept whole: a fill kept that later ones cover changes no pixel of the picture.
                    visible[k] = true;
                    continue;
                }
                fill.colour = static_cast<platform::Colour>(k + 1);
                numbered.push_back(fill);
            }
            platform::rasterizeFills(frame, numbered.data(), numbered.size(), Workers::shared());
        }
        for (std::size_t p = 0; p < pixels; ++p) {
            if (owners[p] != 0) {
                visible[owners[p] - 1] = true;
            }
        }
    }
    return visible;
}

}  // namespace morvane::writers
