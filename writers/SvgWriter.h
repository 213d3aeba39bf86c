#pragma once

#include <string>

#include "platform/raster/RasterWindow.h"

namespace morvane::writers {

// The SVG document of the frame's fills, in paint order, over the white background.
std::string svgDocument(const platform::Window& window);

}  // namespace morvane::writers
