#pragma once

#include <string>
#include <string_view>

#include "platform/raster/RasterWindow.h"

namespace morvane::writers {

// The SVG document of the frame's fills, in paint order, over the white background, then the
// elements of overlay (drawn over the fills) when given. Each polygon holds its fill's window
// points and colour exactly; the document asks for crisp edges (no anti-aliasing), so that two
// triangles sharing an edge leave no light hairline between them, as they leave none in the frame.
// With onlyVisible, the fills that show no pixel in the frame (covered whole by later fills, or of
// zero area) are left out; the rest are written as they are, in their order.
std::string svgDocument(const platform::Window& window, std::string_view overlay = {},
                        bool onlyVisible = false);

}  // namespace morvane::writers
