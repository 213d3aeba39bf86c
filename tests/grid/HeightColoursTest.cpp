/*
 * Checks the colouring of a surface by height: colourAt turns a fraction from 0 to 1 into a map's
 * colour, and triangleColours applies it to each triangle's mean height, placed within the range
 * that heightRange finds. The names used to choose a map are checked as well, as are grids with no
 * height difference or no cells.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "grid/HeightColours.h"

namespace morvane::grid {
namespace {

// Red sits in the lowest byte, so rgb(0, 153, 255) is 0x00ff9900. Each part must be at most 255,
// or it spills into the next.
constexpr platform::Colour rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r | (g << 8) | (b << 16);
}

struct MapPoint {
    ColourMap map;
    double t;
    platform::Colour colour;
};

// The control colours themselves, a point between two of them, and fractions beyond the range
// (kept at its ends).
TEST(HeightColours, EachMapGivesItsControlColoursAndInterpolatesBetweenThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Terrain at 0.2 is halfway between its controls at 0.15 and 0.25: green is (153 + 204) / 2 =
    // 178.5, expected as 179. A NaN fraction takes the colour at 0.
    const MapPoint points[] = {
        {ColourMap::Terrain, 0, rgb(51, 51, 153)},    {ColourMap::Terrain, 0.15, rgb(0, 153, 255)},
        {ColourMap::Terrain, 0.25, rgb(0, 204, 102)}, {ColourMap::Terrain, 0.5, rgb(255, 255, 153)},
        {ColourMap::Terrain, 0.75, rgb(128, 92, 84)}, {ColourMap::Terrain, 1, rgb(255, 255, 255)},
        {ColourMap::Terrain, 0.2, rgb(0, 179, 179)},  {ColourMap::Terrain, -3, rgb(51, 51, 153)},
        {ColourMap::Terrain, 7, rgb(255, 255, 255)},  {ColourMap::Terrain, nan, rgb(51, 51, 153)},
        {ColourMap::Viridis, 0, rgb(68, 1, 84)},      {ColourMap::Viridis, 0.5, rgb(33, 144, 140)},
        {ColourMap::Viridis, 1, rgb(253, 231, 37)},   {ColourMap::Viridis, 0.0625, rgb(70, 23, 104)},
        {ColourMap::Grey, 0, rgb(64, 64, 64)},        {ColourMap::Grey, 1, rgb(255, 255, 255)},
        {ColourMap::Grey, 0.5, rgb(160, 160, 160)},   {ColourMap::Green, 0, rgb(0, 255, 0)},
        {ColourMap::Green, 1, rgb(0, 255, 0)},
    };
    for (const MapPoint& p : points) {
        EXPECT_EQ(colourAt(p.map, p.t), p.colour) << colourMapName(p.map) << " at " << p.t;
    }
}

TEST(HeightColours, MapsAreNamedForTheCommandLine) {
    for (const ColourMap map : {ColourMap::Green, ColourMap::Terrain, ColourMap::Viridis, ColourMap::Grey}) {
        EXPECT_EQ(colourMapNamed(colourMapName(map)), map);
    }
    // Names are matched with regard to case, and an unknown one gives an empty result rather than
    // a default map.
    EXPECT_FALSE(colourMapNamed("Terrain"));
    EXPECT_FALSE(colourMapNamed(""));
    EXPECT_EQ(controlFractions(ColourMap::Terrain), (std::vector<double>{0, 0.15, 0.25, 0.5, 0.75, 1}));
}

HeightGrid gridOf(std::int64_t rows, std::int64_t cols, const std::vector<double>& heights) {
    HeightGrid grid;
    grid.rows = rows;
    grid.cols = cols;
    grid.heights.assign(heights.begin(), heights.end());
    return grid;
}

// Each triangle's colour is that of the mean of its own three corners, upper triangles of a cell
// in the even rows and lower ones in the odd rows, as the model lays its triangles out.
TEST(HeightColours, ATriangleTakesTheColourOfTheMeanOfItsCorners) {
    // 0 1 2
    // 3 4 9
    const HeightGrid grid = gridOf(2, 3, {0, 1, 2, 3, 4, 9});
    const HeightRange range = heightRange(grid);
    EXPECT_EQ(range.lowest, 0);
    EXPECT_EQ(range.highest, 9);
    // The lowest height is 0, so a mean's fraction of the range is simply mean / 9. The first
    // triangle has (0 + 1 + 3) / 3, about 1.33, and so a fraction of about 0.148.
    const auto at = [](double mean) { return colourAt(ColourMap::Viridis, mean / 9); };
    EXPECT_EQ(triangleColours(grid, ColourMap::Viridis, range),
              (std::vector<platform::Colour>{at((0 + 1 + 3) / 3.0), at((1 + 2 + 4) / 3.0),
                                             at((1 + 4 + 3) / 3.0), at((2 + 9 + 4) / 3.0)}));
}

// A flat grid has a range of zero, which leaves no fraction to compute, so the middle colour
// stands in. A single row has no cells and thus no triangles.
TEST(HeightColours, AFlatGridTakesTheMiddleOfTheMapAndATooSmallGridNoColours) {
    const HeightGrid flat = gridOf(2, 2, {5, 5, 5, 5});
    const platform::Colour middle = colourAt(ColourMap::Terrain, 0.5);
    EXPECT_EQ(triangleColours(flat, ColourMap::Terrain, heightRange(flat)),
              (std::vector<platform::Colour>{middle, middle}));
    const HeightGrid row = gridOf(1, 4, {1, 2, 3, 4});
    EXPECT_TRUE(triangleColours(row, ColourMap::Terrain, heightRange(row)).empty());
    EXPECT_TRUE(triangleColours(HeightGrid{}, ColourMap::Terrain, {}).empty());
}

}  // namespace
}  // namespace morvane::grid
