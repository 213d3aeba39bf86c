#include "writers/ColourBar.h"

#include <gtest/gtest.h>

#include <cstdint>

// The strip below a frame coloured by height: as tall as its text needs at every size, and all of
// its text inside it.
namespace morvane::writers {
namespace {

// Its height in pixels: the frame's own layout at 750 and above, scaled with it; below, the values
// keep their smallest legible size, so the strip shrinks less than the frame.
TEST(ColourBar, TheStripIsAsTallAsItsTextNeeds) {
    struct Case {
        std::int32_t size;
        std::int32_t height;
    };
    for (const Case c : {Case{1, 31}, Case{300, 38}, Case{750, 64}, Case{1500, 128}}) {
        EXPECT_EQ(colourBarHeight(c.size), c.height) << c.size;
    }
}

// Drawn, the ticks and values below the bar end above the strip's last rows, which stay white.
TEST(ColourBar, ItsValuesLieWithinTheStrip) {
    ColourBar bar;
    bar.scale.map = grid::ColourMap::Green;
    bar.scale.range = {-1234.5, 8848};
    bar.metres = true;
    for (const std::int32_t size : {200, 300, 750}) {
        const std::int32_t height = size + colourBarHeight(size);
        platform::Window window(size, height);
        ASSERT_EQ(drawColourBar(window, size, bar).message(), "");
        const BarColumns columns = colourBarColumns(size);
        std::int32_t lastBlack = -1;
        for (std::int32_t y = columns.bottom; y < height; ++y) {
            for (std::int32_t x = 0; x < size; ++x) {
                if (window.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                  static_cast<std::size_t>(x)] == 0) {
                    lastBlack = y;
                }
            }
        }
        EXPECT_GE(lastBlack, 0) << size;
        EXPECT_LT(lastBlack, height - 4) << size << ": a margin stays below the values";
    }
}

}  // namespace
}  // namespace morvane::writers
