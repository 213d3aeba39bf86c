#include "grid/colour/HeightColours.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "geometry/Conversion.h"
#include "parallel/Workers.h"

namespace morvane::grid {

namespace {

// A control colour: its channels (0 to 255) at a fraction of the height range.
struct ControlColour {
    double at;
    double red;
    double green;
    double blue;
};

// matplotlib's and gnuplot's terrain: deep blue, sea blue, green lowlands, pale yellow, brown, white.
constexpr ControlColour terrain[] = {
    {0.00, 51, 51, 153},   {0.15, 0, 153, 255},        {0.25, 0, 204, 102},
    {0.50, 255, 255, 153}, {0.75, 127.5, 91.8, 84.15}, {1.00, 255, 255, 255},
};

// viridis at nine even steps, as its authors publish it (#440154 to #fde725).
constexpr ControlColour viridis[] = {
    {0.000, 68, 1, 84},    {0.125, 71, 45, 123},  {0.250, 59, 82, 139},
    {0.375, 44, 114, 142}, {0.500, 33, 144, 140}, {0.625, 39, 173, 129},
    {0.750, 93, 200, 99},  {0.875, 170, 220, 50}, {1.000, 253, 231, 37},
};

// From a quarter grey, so that the lowest ground still shows its shading, to white.
constexpr ControlColour grey[] = {{0, 64, 64, 64}, {1, 255, 255, 255}};

constexpr ControlColour green[] = {{0, 0, 255, 0}, {1, 0, 255, 0}};

std::span<const ControlColour> controlsOf(ColourMap map) {
    switch (map) {
        case ColourMap::Terrain:
            return terrain;
        case ColourMap::Viridis:
            return viridis;
        case ColourMap::Grey:
            return grey;
        case ColourMap::Green:
            break;
    }
    return green;
}

std::uint32_t channel(double from, double to, double f) {
    return static_cast<std::uint32_t>(toInt(from + (to - from) * f + 0.5) & 0xFF);
}

// Where a height lies between two others, from 0 to 1, `alone` when they are one; by halves where
// the difference of the two would overflow.
double partOf(double height, double from, double to, double alone) {
    if (!(from < to)) {
        return alone;
    }
    const double span = to - from;
    return std::isfinite(span) ? (height - from) / span : (height / 2 - from / 2) / (to / 2 - from / 2);
}

constexpr const char* names[] = {"green", "terrain", "viridis", "grey"};
constexpr ColourMap maps[] = {ColourMap::Green, ColourMap::Terrain, ColourMap::Viridis, ColourMap::Grey};

}  // namespace

std::optional<ColourMap> colourMapNamed(std::string_view name) {
    for (std::size_t k = 0; k < std::size(names); ++k) {
        if (name == names[k]) {
            return maps[k];
        }
    }
    return std::nullopt;
}

const char* colourMapName(ColourMap map) {
    return names[static_cast<std::size_t>(map)];
}

platform::Colour colourAt(ColourMap map, double t) {
    const std::span<const ControlColour> controls = controlsOf(map);
    t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0);
    std::size_t k = 1;
    while (k + 1 < controls.size() && controls[k].at < t) {
        ++k;
    }
    const ControlColour& a = controls[k - 1];
    const ControlColour& b = controls[k];
    const double f = (t - a.at) / (b.at - a.at);
    return channel(a.red, b.red, f) | (channel(a.green, b.green, f) << 8) |
           (channel(a.blue, b.blue, f) << 16);
}

std::vector<double> controlFractions(ColourMap map) {
    std::vector<double> fractions;
    for (const ControlColour& control : controlsOf(map)) {
        fractions.push_back(control.at);
    }
    return fractions;
}

HeightRange heightRange(const HeightGrid& grid) {
    if (grid.empty() || grid.heights.empty()) {
        return {};
    }
    return extremesOf(grid.heights);
}

HeightRange extremesOf(const HeightGrid::Heights& heights) {
    // Each piece's first lowest and last highest, then the pieces' in order: the heights
    // std::minmax_element finds in one pass, where no height is NaN (a NaN's place in the pairs
    // it compares decides what it hides, so a grid with one is taken in one pass).
    const auto count = static_cast<std::int64_t>(heights.size());
    const std::int64_t grain = Workers::elementsPerPiece * 8;
    // A piece not run on its own (one thread runs the range in one call) leaves its part empty.
    std::vector<std::optional<HeightRange>> parts(static_cast<std::size_t>((count + grain - 1) / grain));
    std::atomic<bool> nan = false;
    Workers::shared().forRange(count, grain, [&](std::int64_t begin, std::int64_t end) {
        const auto first = heights.begin() + begin;
        const auto last = heights.begin() + end;
        if (std::any_of(first, last, [](double h) { return std::isnan(h); })) {
            nan = true;
        }
        const auto [lowest, highest] = std::minmax_element(first, last);
        parts[static_cast<std::size_t>(begin / grain)] = {*lowest, *highest};
    });
    if (nan) {
        const auto [lowest, highest] = std::minmax_element(heights.begin(), heights.end());
        return {*lowest, *highest};
    }
    HeightRange range = *parts.front();
    for (const std::optional<HeightRange>& part : parts) {
        if (part) {
            range.lowest = part->lowest < range.lowest ? part->lowest : range.lowest;
            range.highest = part->highest < range.highest ? range.highest : part->highest;
        }
    }
    return range;
}

double fractionOf(double height, HeightRange range) {
    return partOf(height, range.lowest, range.highest, 0.5);
}

double mapFractionOf(double height, const HeightScale& scale) {
    const HeightRange range = scale.range;
    if (scale.map != ColourMap::Terrain || !scale.seaLevel) {
        return fractionOf(height, range);
    }
    const double sea = *scale.seaLevel;
    // A range of one height lies in the middle of its part; the one height of a part that meets the
    // other, at its coast.
    const double alone = range.lowest < range.highest ? 0 : 0.5;
    if (height < sea) {
        return seaTop * partOf(height, range.lowest, std::min(sea, range.highest), alone);
    }
    return landBottom + (1 - landBottom) * partOf(height, std::max(sea, range.lowest), range.highest, alone);
}

platform::Colour colourOfHeight(double height, const HeightScale& scale) {
    return colourAt(scale.map, mapFractionOf(height, scale));
}

std::vector<ColourStop> colourStops(const HeightScale& scale) {
    std::vector<ColourStop> stops;
    const HeightRange range = scale.range;
    if (scale.map != ColourMap::Terrain || !scale.seaLevel || !(range.lowest < range.highest)) {
        for (const double at : controlFractions(scale.map)) {
            stops.push_back({at, colourAt(scale.map, at)});
        }
        return stops;
    }
    const double sea = *scale.seaLevel;
    // Each part's control colours at the heights that take them, as fractions of the range.
    const auto part = [&](double from, double to, double mapFrom, double mapTo) {
        for (const double at : controlFractions(scale.map)) {
            if (at >= mapFrom && at <= mapTo) {
                const double u = (at - mapFrom) / (mapTo - mapFrom);
                const double height = from * (1 - u) + to * u;
                stops.push_back({fractionOf(height, range), colourAt(scale.map, at)});
            }
        }
    };
    if (range.lowest < sea) {
        part(range.lowest, std::min(sea, range.highest), 0, seaTop);
    }
    if (range.highest >= sea) {
        part(std::max(sea, range.lowest), range.highest, landBottom, 1);
    }
    return stops;
}

std::vector<platform::Colour> triangleColours(const HeightGrid& grid, ColourMap map, HeightRange range) {
    return triangleColours(grid, HeightScale{map, range, std::nullopt});
}

std::vector<platform::Colour> triangleColours(const HeightGrid& grid, const HeightScale& scale) {
    if (grid.empty() || grid.rows < 2 || grid.cols < 2) {
        return {};
    }
    const std::int64_t perRow = grid.cols - 1;
    const std::int64_t triangleRows = 2 * (grid.rows - 1);
    std::vector<platform::Colour> colours(static_cast<std::size_t>(triangleRows * perRow));
    const auto colourOf = [&](double a, double b, double c) {
        const double sum = a + b + c;
        // Thirds where the sum of heights near the ends of the doubles would overflow.
        return colourOfHeight(std::isfinite(sum) ? sum / 3 : a / 3 + b / 3 + c / 3, scale);
    };
    Workers::shared().forRange(
        grid.rows - 1, Workers::rowsPerPiece(2 * perRow), [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i) {
                platform::Colour* upper = colours.data() + 2 * i * perRow;
                platform::Colour* lower = upper + perRow;
                for (std::int64_t j = 0; j < perRow; ++j) {
                    upper[j] = colourOf(grid.at(i, j), grid.at(i, j + 1), grid.at(i + 1, j));
                    lower[j] = colourOf(grid.at(i, j + 1), grid.at(i + 1, j + 1), grid.at(i + 1, j));
                }
            }
        });
    return colours;
}

}  // namespace morvane::grid
