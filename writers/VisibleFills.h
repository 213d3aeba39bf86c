#pragma once

#include <vector>

#include "platform/raster/RasterWindow.h"

namespace morvane::writers {

// Which of the window's fills show in its frame: a fill is visible when it fills at least one pixel
// of the frame that no later fill covers, as the rasterizer fills them (a fill of zero area fills
// none). The frame is the fills alone, drawn again in paint order with each pixel taking the number
// of its fill, a band of rows at a time, so the answer is the same for any number of threads and a
// large frame costs a band of memory.
std::vector<bool> visibleFills(const platform::Window& window);

}  // namespace morvane::writers
