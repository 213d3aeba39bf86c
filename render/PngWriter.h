#pragma once

#include <string>
#include <vector>

#include "platform/raster/RasterWindow.h"

namespace morvane::render {

// The frame as an 8-bit RGB PNG in memory; false (with libpng's reason) when encoding fails.
bool encodePng(const platform::Window& window, std::vector<unsigned char>& bytes, std::string& reason);

}  // namespace morvane::render
