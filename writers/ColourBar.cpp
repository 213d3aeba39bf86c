#include "writers/ColourBar.h"

#include <algorithm>
#include <cstdio>

#include "geometry/Conversion.h"
#include "grid/colour/HeightTicks.h"
#include "platform/raster/Caption.h"

namespace morvane::writers {

namespace {

// In view pixels below the 750 rows of the frame, at the default size: the bar's rows and its
// ends, the ticks below it, the gap above the values, the values' cells and the margin below.
constexpr double viewSize = platform::Window::defaultSize;
constexpr double barTop = 12;
constexpr double barBottom = 28;
constexpr double barLeft = 40;
constexpr double barRight = 710;
constexpr double tickLength = 4;
constexpr double labelGap = 2;
constexpr double bottomMargin = 14;
// The most values the bar marks.
constexpr int mostTicks = 12;

// Where the strip's parts lie in a frame of a size, in pixels below the frame's top.
struct Layout {
    double scale;      // the frame's, as window positions take it
    double textScale;  // the text's: the frame's, but never below the smallest legible size
    double barBottom;
    double tickBottom;
    double labelTop;
    double stripHeight;
};

Layout layoutOf(std::int32_t size) {
    Layout l{};
    l.scale = static_cast<double>(size) / viewSize;
    l.textScale = std::max(l.scale, minimumTextPixels / platform::captionPixelSize);
    l.barBottom = std::max(barBottom * l.scale, barTop * l.scale + 4);
    l.tickBottom = l.barBottom + std::max(tickLength * l.scale, 2.0);
    l.labelTop = l.tickBottom + labelGap * l.textScale;
    l.stripHeight = l.labelTop + (platform::captionCellHeight + bottomMargin) * l.textScale;
    return l;
}

// The fraction of the height range at a column of the bar: 0 at its first column, 1 at its last.
double fractionAt(const BarColumns& bar, std::int32_t x) {
    // Both ends are inclusive, hence the 1 taken off: at size 750 the columns run from 40 to 709,
    // last is 669, and column 709 gives exactly 1. A bar of one column has last 0 and gets the
    // lowest colour instead of a division by zero.
    const std::int32_t last = bar.right - 1 - bar.left;
    return last > 0 ? static_cast<double>(x - bar.left) / static_cast<double>(last) : 0.0;
}

// The column of a height: the one whose fraction is nearest.
std::int32_t columnOf(const BarColumns& bar, double height, grid::HeightRange range) {
    const double last = static_cast<double>(bar.right - 1 - bar.left);
    const double f = std::clamp(grid::fractionOf(height, range), 0.0, 1.0);
    return bar.left + toInt(f * last + 0.5);
}

std::string hex(platform::Colour colour) {
    // A #, two digits for each of three channels, and the terminating null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(platform::redOf(colour)),
                  static_cast<unsigned>(platform::greenOf(colour)),
                  static_cast<unsigned>(platform::blueOf(colour)));
    return text;
}

// Labels for the ticks of at most `most` values, placed, or none when two would touch.
std::vector<BarLabel> labelsFor(std::int32_t size, const ColourBar& bar, int most) {
    const Layout layout = layoutOf(size);
    const BarColumns columns = colourBarColumns(size);
    const grid::HeightRange range = bar.scale.range;
    const grid::HeightTicks ticks = grid::roundTicks(range.lowest, range.highest, most);
    const double cell = platform::captionCellWidth * layout.textScale;
    std::vector<BarLabel> labels;
    for (std::size_t k = 0; k < ticks.values.size(); ++k) {
        BarLabel label;
        label.value = ticks.values[k];
        label.column = columnOf(columns, label.value, range);
        label.text = grid::tickLabel(label.value, ticks.step);
        const double centreWidth = static_cast<double>(label.text.size()) * cell;
        if (bar.metres && k + 1 == ticks.values.size()) {
            label.text += " m";
        }
        label.width = static_cast<double>(label.text.size()) * cell;
        // Centred on its tick (the unit after it), within the frame.
        label.left = std::clamp(label.column + 0.5 - centreWidth / 2, 0.0,
                                std::max(0.0, static_cast<double>(size) - label.width));
        if (!labels.empty() && label.left < labels.back().left + labels.back().width + cell) {
            return {};
        }
        labels.push_back(label);
    }
    return labels;
}

}  // namespace

std::int32_t colourBarHeight(std::int32_t size) {
    return std::max(1, toInt(layoutOf(size).stripHeight));
}

BarColumns colourBarColumns(std::int32_t size) {
    const Layout l = layoutOf(size);
    const double k = l.scale;
    return {toInt(barLeft * k), std::max(toInt(barLeft * k) + 1, toInt(barRight * k)),
            size + toInt(barTop * k), size + std::max(toInt(barTop * k) + 1, toInt(l.barBottom))};
}

std::vector<BarLabel> colourBarLabels(std::int32_t size, const ColourBar& bar) {
    for (int most = mostTicks; most > 1; --most) {
        std::vector<BarLabel> labels = labelsFor(size, bar, most);
        if (!labels.empty()) {
            return labels;
        }
    }
    // Not even two fit: the one value of a single tick, or none.
    return labelsFor(size, bar, 1);
}

Error drawColourBar(platform::Window& window, std::int32_t size, const ColourBar& bar) {
    const std::int32_t top = std::min(size, window.height);
    std::fill(window.pixels.begin() + static_cast<std::ptrdiff_t>(top) * window.width, window.pixels.end(),
              platform::Window::background);
    const BarColumns columns = colourBarColumns(size);
    const grid::HeightRange range = bar.scale.range;
    const auto put = [&window](std::int32_t x, std::int32_t y, platform::Colour colour) {
        if (x >= 0 && x < window.width && y >= 0 && y < window.height) {
            window.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(window.width) +
                          static_cast<std::size_t>(x)] = colour;
        }
    };
    for (std::int32_t x = columns.left; x < columns.right; ++x) {
        const double f = fractionAt(columns, x);
        const platform::Colour colour =
            grid::colourOfHeight(range.lowest * (1 - f) + range.highest * f, bar.scale);
        for (std::int32_t y = columns.top; y < columns.bottom; ++y) {
            put(x, y, colour);
        }
    }
    const Layout layout = layoutOf(size);
    const std::vector<BarLabel> labels = colourBarLabels(size, bar);
    for (const BarLabel& label : labels) {
        // Sea level, where the range crosses it, is marked across the bar too.
        const bool coast = label.value == 0 && range.lowest < 0 && range.highest > 0;
        for (std::int32_t y = coast ? columns.top : columns.bottom; y < size + toInt(layout.tickBottom);
             ++y) {
            put(label.column, y, 0);
        }
    }
    window.markDrawn(top, window.height);
    ++window.drawings;
    std::string problem;
    const double t = layout.textScale;
    for (const BarLabel& label : labels) {
        // A blank cell after the text: the font's glyphs are a little wider than the cells at
        // small sizes, and the last would be cut at its cell's edge.
        if (!platform::drawScaledText(window, label.left / t, (size + layout.labelTop) / t, label.text + " ",
                                      t, 0, problem)) {
            return Error(problem);
        }
    }
    return Error{};
}

std::string colourBarSvg(std::int32_t size, const ColourBar& bar) {
    const Layout layout = layoutOf(size);
    const BarColumns columns = colourBarColumns(size);
    const grid::HeightRange range = bar.scale.range;
    const std::string w = std::to_string(size);
    std::string svg = "<rect x=\"0\" y=\"" + w + "\" width=\"" + w + "\" height=\"" +
                      std::to_string(colourBarHeight(size)) + "\" fill=\"#ffffff\"/>\n";
    svg += "<linearGradient id=\"heights\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">\n";
    char line[200];
    for (const grid::ColourStop& stop : grid::colourStops(bar.scale)) {
        std::snprintf(line, sizeof line, "<stop offset=\"%.6g\" stop-color=\"%s\"/>\n", stop.at,
                      hex(stop.colour).c_str());
        svg += line;
    }
    svg += "</linearGradient>\n";
    svg += "<rect x=\"" + std::to_string(columns.left) + "\" y=\"" + std::to_string(columns.top) +
           "\" width=\"" + std::to_string(columns.right - columns.left) + "\" height=\"" +
           std::to_string(columns.bottom - columns.top) + "\" fill=\"url(#heights)\"/>\n";
    const std::vector<BarLabel> labels = colourBarLabels(size, bar);
    const std::int32_t tickBottom = size + toInt(layout.tickBottom);
    for (const BarLabel& label : labels) {
        const bool coast = label.value == 0 && range.lowest < 0 && range.highest > 0;
        const std::int32_t from = coast ? columns.top : columns.bottom;
        std::snprintf(line, sizeof line,
                      "<rect x=\"%d\" y=\"%d\" width=\"1\" height=\"%d\" fill=\"#000000\"/>\n", label.column,
                      from, tickBottom - from);
        svg += line;
    }
    // The values' baselines at the captions' ascent below their cells' tops.
    const double t = layout.textScale;
    const double baseline = size + layout.labelTop + 13 * t;
    for (const BarLabel& label : labels) {
        std::snprintf(line, sizeof line,
                      "<text x=\"%g\" y=\"%g\" font-family=\"DejaVu Sans Mono, monospace\" "
                      "font-size=\"%g\">%s</text>\n",
                      label.left, baseline, platform::captionPixelSize * t, label.text.c_str());
        svg += line;
    }
    return svg;
}

}  // namespace morvane::writers
