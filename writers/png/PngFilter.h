#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/raster/RasterWindow.h"
#include "writers/png/Palette.h"

namespace morvane::writers {

// The rows [first, last) of the frame as the PNG stores them before compression, each a filter
// byte and its pixels, written at rows; returns the bytes written. Every row has the Sub filter: a
// byte minus the same byte of the pixel to its left, so that a frame's runs of flat colour become
// runs of zeros, the cheapest input for run-length deflate. With a palette (numbered) a pixel is its
// index, otherwise its red, green and blue.
std::size_t filterPngRows(const platform::Window& window, const Palette* palette, std::int64_t first,
                          std::int64_t last, unsigned char* rows);

}  // namespace morvane::writers
