#pragma once

#include <cstdint>
#include <vector>

#include "errors/Error.h"
#include "platform/raster/RasterWindow.h"

namespace morvane::writers {

// The frame as an 8-bit PNG in memory, compressed on all the cores: indexed colour when the frame
// has at most 256 colours, RGB otherwise. The bytes are the same for any number of threads.
Error encodePng(const platform::Window& window, std::vector<unsigned char>& bytes);

// How many threads the encoding of a frame of this many rows hands its work to.
int pngEncodingThreads(std::int32_t height);

}  // namespace morvane::writers
