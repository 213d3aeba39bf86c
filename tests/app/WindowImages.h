#pragma once

// Pictures of the viewer's window for the end-to-end driver: its client area captured from the
// screen, a caption drawn alone, BMP files written and read, the render tool's SVG filled with GDI,
// and the box of what is not white.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::e2e {

// 32-bit pixels 0x00RRGGBB, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool operator==(const Image&) const = default;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The client area as it stands on the screen, captured until two captures in a row agree.
Image captureClient(HWND hwnd);
Image captureClientOnce(HWND hwnd);
// What a caption looks like alone on the white client area: the same font, colour and place.
Image captionImage(int width, int height, const char* text);
void saveBmp(const Image& image, const std::string& path);
// Reads an uncompressed 24- or 32-bit BMP (ours, or ImageMagick's BMP3).
Image loadBmp(const std::string& path);
// The frame the render tool's SVG describes, filled with GDI's own Polygon on a white 750 x 750 bitmap.
Image rasterizeSvg(const std::string& path);

struct Extent {
    long nonWhite = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // bounding box of the non-white pixels
};
Extent extentOf(const Image& image);

}  // namespace morvane::e2e
