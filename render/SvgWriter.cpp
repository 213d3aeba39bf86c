/*
 * Turns a painted Window into SVG text: a white rectangle of the window's size, then one polygon
 * for each fill. The fills keep their order, because later shapes cover earlier ones in SVG.
 */
#include "render/SvgWriter.h"

#include <cstdio>

namespace morvane::render {

std::string svgDocument(const platform::Window& window) {
    const std::string w = std::to_string(window.width);
    const std::string h = std::to_string(window.height);
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
        "\">\n"
        "<rect x=\"0\" y=\"0\" width=\"" +
        w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
    // Large enough for the longest line: six 32-bit numbers of up to 11 characters plus 41 others
    // make 107.
    char line[160];
    for (const platform::Fill& fill : window.fills) {
        const auto& p = fill.corners;
        // 0x00BBGGRR to #rrggbb.
        const unsigned red = fill.colour & 0xFF;
        const unsigned green = (fill.colour >> 8) & 0xFF;
        const unsigned blue = (fill.colour >> 16) & 0xFF;
        std::snprintf(line, sizeof line, "<polygon points=\"%d,%d %d,%d %d,%d\" fill=\"#%02x%02x%02x\"/>\n",
                      static_cast<int>(p[0].x), static_cast<int>(p[0].y), static_cast<int>(p[1].x),
                      static_cast<int>(p[1].y), static_cast<int>(p[2].x), static_cast<int>(p[2].y), red,
                      green, blue);
        svg += line;
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace morvane::render
