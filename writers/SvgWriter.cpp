#include "writers/SvgWriter.h"

#include <cstdio>
#include <vector>

#include "writers/VisibleFills.h"

namespace morvane::writers {

std::string svgDocument(const platform::Window& window, std::string_view overlay, bool onlyVisible) {
    const std::vector<bool> visible = onlyVisible ? visibleFills(window) : std::vector<bool>();
    const std::string w = std::to_string(window.width);
    const std::string h = std::to_string(window.height);
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
        "\" shape-rendering=\"crispEdges\">\n"
        "<rect x=\"0\" y=\"0\" width=\"" +
        w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
    char line[160];
    for (std::size_t k = 0; k < window.fills.size(); ++k) {
        if (onlyVisible && !visible[k]) {
            continue;
        }
        const platform::Fill& fill = window.fills[k];
        const auto& p = fill.corners;
        const unsigned red = platform::redOf(fill.colour);
        const unsigned green = platform::greenOf(fill.colour);
        const unsigned blue = platform::blueOf(fill.colour);
        std::snprintf(line, sizeof line, "<polygon points=\"%d,%d %d,%d %d,%d\" fill=\"#%02x%02x%02x\"/>\n",
                      static_cast<int>(p[0].x), static_cast<int>(p[0].y), static_cast<int>(p[1].x),
                      static_cast<int>(p[1].y), static_cast<int>(p[2].x), static_cast<int>(p[2].y), red,
                      green, blue);
        svg += line;
    }
    svg += overlay;
    svg += "</svg>\n";
    return svg;
}

}  // namespace morvane::writers
