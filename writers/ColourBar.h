#pragma once

#include <cstdint>
#include <string>

#include "errors/Error.h"
#include "grid/HeightColours.h"
#include "platform/raster/RasterWindow.h"

// The colour bar of a frame coloured by height: a strip below the surface's N x N frame, which the
// frame grows by (so the surface's pixels stay where they are), holding the map's colours from the
// lowest height at the left to the highest at the right, and both heights written below their
// ends. Laid out in view pixels of the 750 x 750 frame and scaled like window positions.
namespace morvane::writers {

struct ColourBar {
    grid::ColourMap map = grid::ColourMap::Terrain;
    grid::HeightRange range;
    // Whether the heights are metres, written after each of them; else the input does not say.
    bool metres = false;
};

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

// The text of a height as the bar labels it: six significant digits, then the unit when known.
std::string heightLabel(double height, bool metres);

// Draws the strip below the first size rows of the window (white, the bar, its labels in the
// captions' font), over whatever the rows held. An Error when the labels' font cannot be loaded.
Error drawColourBar(platform::Window& window, std::int32_t size, const ColourBar& bar);

// The same strip as SVG elements, for a document of a frame of size x size pixels and the strip.
std::string colourBarSvg(std::int32_t size, const ColourBar& bar);

}  // namespace morvane::writers
