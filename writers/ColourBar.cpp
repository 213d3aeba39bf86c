/*
 * Renders the legend of a height-coloured frame in two forms, as pixels in a window and as SVG
 * text, from one layout held in view pixels. Both forms take the bar's edges from colourBarColumns
 * and the label texts from heightLabel, so they agree on place and wording. The pixel form works
 * out a colour for each column, while the SVG form writes the map's control colours as gradient
 * stops and leaves the blending to the viewer. Nothing is kept between calls.
 */
#include "writers/ColourBar.h"

#include <algorithm>
#include <cstdio>

#include "geometry/Conversion.h"
#include "platform/raster/Caption.h"

namespace morvane::writers {

namespace {

// In view pixels below the 750 rows of the frame: the strip's height, the bar's rows within it and
// its ends, the labels' row.
constexpr double viewSize = platform::Window::defaultSize;
constexpr double stripHeight = 64;
constexpr double barTop = 12;
constexpr double barBottom = 28;
constexpr double barLeft = 40;
constexpr double barRight = 710;
constexpr double labelTop = 34;

// Frame pixels per view pixel: 1 for a frame of 750, 2 for one of 1500.
double scaleOf(std::int32_t size) {
    return static_cast<double>(size) / viewSize;
}

// The fraction of the height range at a column of the bar: 0 at its first column, 1 at its last.
double fractionAt(const BarColumns& bar, std::int32_t x) {
    // Both ends are inclusive, hence the 1 taken off: at size 750 the columns run from 40 to 709,
    // last is 669, and column 709 gives exactly 1. A bar of one column has last 0 and gets the
    // lowest colour instead of a division by zero.
    const std::int32_t last = bar.right - 1 - bar.left;
    return last > 0 ? static_cast<double>(x - bar.left) / static_cast<double>(last) : 0.0;
}

std::string hex(platform::Colour colour) {
    // A #, two digits for each of three channels, and the terminating null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(platform::redOf(colour)),
                  static_cast<unsigned>(platform::greenOf(colour)),
                  static_cast<unsigned>(platform::blueOf(colour)));
    return text;
}

// Where the two labels start, in view pixels: the lowest under the bar's left end, the highest
// ending under its right end.
double rightLabelLeft(const std::string& label) {
    return barRight - static_cast<double>(label.size()) * platform::captionCellWidth;
}

}  // namespace

std::int32_t colourBarHeight(std::int32_t size) {
    return std::max(1, toInt(stripHeight * scaleOf(size)));
}

BarColumns colourBarColumns(std::int32_t size) {
    const double k = scaleOf(size);
    // Rows count from the top of the whole picture, so size is added: at 1500 the bar takes
    // columns 80 to 1419 and rows 1524 to 1555. The max calls keep at least one column and one row
    // in a tiny frame.
    return {toInt(barLeft * k), std::max(toInt(barLeft * k) + 1, toInt(barRight * k)),
            size + toInt(barTop * k), size + std::max(toInt(barTop * k) + 1, toInt(barBottom * k))};
}

std::string heightLabel(double height, bool metres) {
    char text[40];
    // 1234.567 becomes 1234.57; very large or small heights switch to exponent form, so the text
    // stays well within the buffer.
    std::snprintf(text, sizeof text, "%.6g", height);
    return std::string(text) + (metres ? " m" : "");
}

Error drawColourBar(platform::Window& window, std::int32_t size, const ColourBar& bar) {
    // In a window shorter than size the clamp keeps the start from passing the end of the pixels,
    // and the fill does nothing.
    const std::int32_t top = std::min(size, window.height);
    std::fill(window.pixels.begin() + static_cast<std::ptrdiff_t>(top) * window.width, window.pixels.end(),
              platform::Window::background);
    const BarColumns columns = colourBarColumns(size);
    for (std::int32_t x = columns.left; x < std::min(columns.right, window.width); ++x) {
        // The fraction uses the unclipped columns, so a narrow window cuts the bar off rather than
        // squeezing its colours.
        const platform::Colour colour = grid::colourAt(bar.map, fractionAt(columns, x));
        for (std::int32_t y = columns.top; y < std::min(columns.bottom, window.height); ++y) {
            window.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(window.width) +
                          static_cast<std::size_t>(x)] = colour;
        }
    }
    window.markDrawn(top, window.height);
    ++window.drawings;
    // The captions take view pixels: the strip's rows follow the view's 750.
    const auto labelRow = static_cast<std::int32_t>(viewSize + labelTop);
    const std::string lowest = heightLabel(bar.range.lowest, bar.metres);
    const std::string highest = heightLabel(bar.range.highest, bar.metres);
    std::string problem;
    // The first caption to fail ends the drawing with its reason; the background and the bar are
    // already in the window and stay there.
    if (!platform::drawCaption(window, static_cast<std::int32_t>(barLeft), labelRow, lowest, 0, problem) ||
        !platform::drawCaption(window, toInt(rightLabelLeft(highest)), labelRow, highest, 0, problem)) {
        return Error(problem);
    }
    return Error{};
}

std::string colourBarSvg(std::int32_t size, const ColourBar& bar) {
    const double k = scaleOf(size);
    const BarColumns columns = colourBarColumns(size);
    const std::string w = std::to_string(size);
    std::string svg = "<rect x=\"0\" y=\"" + w + "\" width=\"" + w + "\" height=\"" +
                      std::to_string(colourBarHeight(size)) + "\" fill=\"#ffffff\"/>\n";
    // Gradient coordinates are fractions of the filled shape, so 0 to 1 spans the bar at any size.
    // The rect below finds the gradient by this id, which must be unique in the document.
    svg += "<linearGradient id=\"heights\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">\n";
    for (const double at : grid::controlFractions(bar.map)) {
        char stop[80];
        std::snprintf(stop, sizeof stop, "<stop offset=\"%g\" stop-color=\"%s\"/>\n", at,
                      hex(grid::colourAt(bar.map, at)).c_str());
        svg += stop;
    }
    svg += "</linearGradient>\n";
    svg += "<rect x=\"" + std::to_string(columns.left) + "\" y=\"" + std::to_string(columns.top) +
           "\" width=\"" + std::to_string(columns.right - columns.left) + "\" height=\"" +
           std::to_string(columns.bottom - columns.top) + "\" fill=\"url(#heights)\"/>\n";
    // The labels' baselines at the captions' ascent below their cells' tops.
    char text[200];
    // At size 750 this is y = 797, inside the strip, which ends at 814.
    const double baseline = (viewSize + labelTop + 13) * k;
    const double fontSize = platform::captionPixelSize * k;
    const std::string lowest = heightLabel(bar.range.lowest, bar.metres);
    const std::string highest = heightLabel(bar.range.highest, bar.metres);
    std::snprintf(
        text, sizeof text,
        "<text x=\"%g\" y=\"%g\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"%g\">%s</text>\n",
        barLeft * k, baseline, fontSize, lowest.c_str());
    svg += text;
    // The end anchor puts the text's right edge at x, so no label width is needed here, unlike in
    // rightLabelLeft.
    std::snprintf(text, sizeof text,
                  "<text x=\"%g\" y=\"%g\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"%g\" "
                  "text-anchor=\"end\">%s</text>\n",
                  barRight * k, baseline, fontSize, highest.c_str());
    svg += text;
    return svg;
}

}  // namespace morvane::writers
