#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "errors/Error.h"
#include "grid/colour/HeightColours.h"
#include "platform/raster/RasterWindow.h"

// The colour bar of a frame coloured by height: a strip below the surface's N x N frame, which the
// frame grows by (so the surface's pixels stay where they are), holding the heights' colours from
// the lowest height at the left to the highest at the right, with round values marked below it and
// the unit after the last. Laid out in view pixels of the 750 x 750 frame and scaled like window
// positions, but its text never smaller than minimumTextPixels, so a small frame's bar stays legible.
namespace morvane::writers {

struct ColourBar {
    // The heights as read and how they take the map's colours.
    grid::HeightScale scale;
    // Whether the heights are metres, written after the last value; else the input does not say.
    bool metres = false;
};

// The smallest font size of the bar's text, in pixels.
constexpr double minimumTextPixels = 11;

// The strip's height in pixels below a frame of size x size pixels (at least 1).
std::int32_t colourBarHeight(std::int32_t size);

// The bar's pixels: from the left end of the bar to its right end, column by column.
struct BarColumns {
    std::int32_t left = 0;
    std::int32_t right = 0;  // one past the last column
    std::int32_t top = 0;
    std::int32_t bottom = 0;  // one past the last row
};
BarColumns colourBarColumns(std::int32_t size);

// A value marked below the bar: its column (the tick's), and its text where it starts, in pixels.
struct BarLabel {
    double value = 0;
    std::int32_t column = 0;
    std::string text;
    double left = 0;
    double width = 0;
};
// The marks of the bar: the most round values whose texts fit side by side, a cell apart, within
// the frame's width.
std::vector<BarLabel> colourBarLabels(std::int32_t size, const ColourBar& bar);

// Draws the strip below the first size rows of the window (white, the bar, its marks and values in
// the captions' font), over whatever the rows held. An Error when the font cannot be loaded.
Error drawColourBar(platform::Window& window, std::int32_t size, const ColourBar& bar);

// The same strip as SVG elements, for a document of a frame of size x size pixels and the strip.
std::string colourBarSvg(std::int32_t size, const ColourBar& bar);

}  // namespace morvane::writers
