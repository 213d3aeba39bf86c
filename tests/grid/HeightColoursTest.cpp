#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "grid/colour/HeightColours.h"
#include "tests/support/HeightGridText.h"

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

using test::gridOf;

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

// Terrain hinged at sea level: blue only below it, the land's colours from it up, over ramps the
// size of a few cells (a row of heights, its triangles' means in order).
TEST(HeightColours, TerrainHingedAtSeaLevelKeepsBlueBelowItAndLandAboveIt) {
    const platform::Colour deep = rgb(51, 51, 153);
    const platform::Colour shore = rgb(0, 153, 255);
    const platform::Colour lowland = rgb(0, 204, 102);
    const platform::Colour peak = rgb(255, 255, 255);
    struct Case {
        const char* name;
        HeightRange range;
        double seaLevel;
        std::vector<std::pair<double, platform::Colour>> heights;
    };
    const Case cases[] = {
        // Crossing 0: the deepest is deep blue, the coast a plain edge from shore blue to lowland.
        {"crossing",
         {-500, 4000},
         0,
         {{-500, deep},
          {-1e-9, shore},
          {0, lowland},
          {2000, colourAt(ColourMap::Terrain, 0.625)},
          {4000, peak}}},
        // All land, low or high: the land's colours only, from the lowest up; no blue at 416 m.
        {"land", {416, 1200}, 0, {{416, lowland}, {808, colourAt(ColourMap::Terrain, 0.625)}, {1200, peak}}},
        // All sea: the blues only, the shallowest at the shore.
        {"sea",
         {-5000, -100},
         0,
         {{-5000, deep}, {-2550, colourAt(ColourMap::Terrain, 0.075)}, {-100, shore}}},
        // Sea level as the relief's mapping put it, not at 0.
        {"mapped", {-2.5, -0.5}, -2, {{-2.5, deep}, {-2, lowland}, {-0.5, peak}}},
        // Land down to 0 exactly: 0 is land; and a flat grid is mid-land.
        {"down to 0", {0, 10}, 0, {{0, lowland}, {10, peak}}},
        {"flat land", {300, 300}, 0, {{300, colourAt(ColourMap::Terrain, 0.625)}}},
        // Heights as far apart as doubles go.
        {"extreme", {-1e308, 1e308}, 0, {{-1e308, deep}, {0, lowland}, {1e308, peak}}},
    };
    for (const Case& c : cases) {
        const HeightScale scale{ColourMap::Terrain, c.range, c.seaLevel};
        for (const auto& [height, colour] : c.heights) {
            EXPECT_EQ(colourOfHeight(height, scale), colour) << c.name << " at " << height;
        }
    }
    // The triangles of a grid crossing 0: a cell of sea, one of coast, one of land.
    const HeightGrid coast = gridOf(2, 4, {-30, -30, 0, 60, -30, -30, 0, 60});
    const HeightScale scale{ColourMap::Terrain, heightRange(coast), 0.0};
    const std::vector<platform::Colour> colours = triangleColours(coast, scale);
    ASSERT_EQ(colours.size(), 6u);
    EXPECT_EQ(colours[0], deep);                                           // -30, -30, -30
    EXPECT_EQ(colours[1], colourOfHeight(-20, scale));                     // -30, 0, -30: sea
    EXPECT_EQ(colours[2], colourAt(ColourMap::Terrain, 0.25 + 0.75 / 3));  // 0, 60, 0
    EXPECT_EQ(colours[4], colourOfHeight(-10, scale));                     // 0, 0, -30: sea still
    // Without a sea level, and for the other maps, the whole map spans the range as before.
    const HeightScale stretched{ColourMap::Terrain, {-500, 4000}, std::nullopt};
    EXPECT_EQ(colourOfHeight(-500, stretched), deep);
    EXPECT_EQ(colourOfHeight(625, stretched), colourAt(ColourMap::Terrain, 0.25));
    const HeightScale viridis{ColourMap::Viridis, {-500, 4000}, 0.0};
    EXPECT_EQ(colourOfHeight(1750, viridis), colourAt(ColourMap::Viridis, 0.5));
}

TEST(HeightColours, TheGradientsStopsMeetAtTheCoast) {
    const HeightScale crossing{ColourMap::Terrain, {-1000, 3000}, 0.0};
    std::vector<double> at;
    std::vector<platform::Colour> colours;
    for (const ColourStop& stop : colourStops(crossing)) {
        at.push_back(stop.at);
        colours.push_back(stop.colour);
    }
    EXPECT_EQ(at, (std::vector<double>{0, 0.25, 0.25, 0.25 + 0.75 / 3, 0.25 + 0.75 * 2 / 3, 1}));
    EXPECT_EQ(colours[1], rgb(0, 153, 255));
    EXPECT_EQ(colours[2], rgb(0, 204, 102));
    // All land: the land's stops from 0 to 1; the plain map keeps its own.
    const HeightScale land{ColourMap::Terrain, {100, 400}, 0.0};
    EXPECT_EQ(colourStops(land).front().colour, rgb(0, 204, 102));
    EXPECT_EQ(colourStops(land).size(), 4u);
    EXPECT_EQ(colourStops({ColourMap::Terrain, {100, 400}, std::nullopt}).size(), 6u);
}

}  // namespace
}  // namespace morvane::grid
