#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/raster/RasterWindow.h"

// Captions in the raster back end: the text the viewer writes with TextOutA in the system's
// fixed-pitch font, drawn here with FreeType in DejaVu Sans Mono, whose 14-pixel size fits the
// system font's cells of 8 x 16 pixels. Glyphs are drawn without anti-aliasing, as the
// system's bitmap font is, so a caption holds only its own colour and the white of its cell.
namespace morvane::platform {

// In a frame of the default size: the font's size in pixels and the cell of each character, the
// system fixed font's 8 x 16. A frame of another size scales all three.
inline constexpr std::int32_t captionPixelSize = 14;
inline constexpr std::int32_t captionCellWidth = 8;
inline constexpr std::int32_t captionCellHeight = 16;

// Draws text with its cell's top-left corner at (x, y), in view coordinates scaled to the frame
// as the Scene scales window positions: the cell is filled with the white background first
// (TextOutA's opaque mode), then the glyphs in the colour. False, with the reason, when the font
// cannot be loaded; nothing is drawn then.
bool drawCaption(Window& window, std::int32_t x, std::int32_t y, std::string_view text, Colour colour,
                 std::string& problem);

// The same at a scale of one's own: the cell's corner, the cells and the font are x, y, the view's
// sizes times `scale` pixels (a caption's scale is the frame's width over the default size).
bool drawScaledText(Window& window, double x, double y, std::string_view text, double scale, Colour colour,
                    std::string& problem);

}  // namespace morvane::platform
