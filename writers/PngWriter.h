#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster/RasterWindow.h"

namespace morvane::writers {

// The frame as an 8-bit RGB PNG in memory, compressed on all the cores; false with the reason when
// encoding fails. The bytes are the same for any number of threads.
bool encodePng(const platform::Window& window, std::vector<unsigned char>& bytes, std::string& reason);

// How many threads the encoding of a frame of this many rows hands its work to.
int pngEncodingThreads(std::int32_t height);

}  // namespace morvane::writers
