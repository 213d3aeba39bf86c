#pragma once

#include <vector>

#include "platform/raster/RasterWindow.h"
#include "writers/png/Palette.h"
#include "writers/png/PngStrips.h"

namespace morvane::writers {

// The PNG file of the frame from its compressed strips, appended to bytes: the signature, the
// header, the palette when the pixels are indices (the palette given, numbered), one IDAT chunk a
// strip holding one zlib stream over the image data, and the end.
void assemblePng(const platform::Window& window, const Palette* palette, const DeflatedStrips& strips,
                 std::vector<unsigned char>& bytes);

}  // namespace morvane::writers
