#include "writers/SvgWriter.h"

#include <charconv>
#include <vector>

#include "writers/VisibleFills.h"

namespace morvane::writers {

namespace {

// One fill as a polygon element. std::to_chars writes the numbers without a locale, many times
// faster than a printf for each of a large grid's triangles.
void appendPolygon(std::string& svg, const platform::Fill& fill) {
    static constexpr char hex[] = "0123456789abcdef";
    char digits[12];  // an int32 with its sign
    svg += "<polygon points=\"";
    for (int k = 0; k < 3; ++k) {
        svg.append(digits, std::to_chars(digits, digits + sizeof digits, fill.corners[k].x).ptr);
        svg += ',';
        svg.append(digits, std::to_chars(digits, digits + sizeof digits, fill.corners[k].y).ptr);
        svg += k < 2 ? ' ' : '"';
    }
    svg += " fill=\"#";
    for (const unsigned channel :
         {platform::redOf(fill.colour), platform::greenOf(fill.colour), platform::blueOf(fill.colour)}) {
        svg += hex[channel >> 4];
        svg += hex[channel & 15];
    }
    svg += "\"/>\n";
}

}  // namespace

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
    // A polygon of corners within a few thousand pixels takes about 60 bytes: room for them at once,
    // instead of copying a large grid's text at every doubling.
    svg.reserve(svg.size() + 64 * window.fills.size() + overlay.size() + 8);
    for (std::size_t k = 0; k < window.fills.size(); ++k) {
        if (!onlyVisible || visible[k]) {
            appendPolygon(svg, window.fills[k]);
        }
    }
    svg += overlay;
    svg += "</svg>\n";
    return svg;
}

}  // namespace morvane::writers
