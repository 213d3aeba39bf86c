#include "grid/preparation/SurfacePreparation.h"

#include <gtest/gtest.h>

#include "platform/Colour.h"
#include "tests/support/HeightGridText.h"

namespace morvane::grid {
namespace {

using test::gridOf;

// Colours alike but for the rounding of a mean of shaped heights: no channel more than 3 apart.
bool nearlyAlike(const std::vector<platform::Colour>& a, const std::vector<platform::Colour>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto apart = [](int x, int y) { return x > y ? x - y : y - x; };
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (apart(platform::redOf(a[k]), platform::redOf(b[k])) > 3 ||
            apart(platform::greenOf(a[k]), platform::greenOf(b[k])) > 3 ||
            apart(platform::blueOf(a[k]), platform::blueOf(b[k])) > 3) {
            return false;
        }
    }
    return true;
}

// A shaped grid takes in every map the colours its heights as read take: sea level where 0 went,
// the range as read (the source's, for a reduced grid) where the relief put it.
TEST(SurfacePreparation, ShapedHeightsTakeTheColoursOfTheHeightsAsRead) {
    const HeightGrid asRead = gridOf(3, 4, {-40, -10, 0, 5, -20, 10, 30, 60, 0, 20, 45, 80});
    for (const bool reduced : {false, true}) {
        HeightGrid grid = asRead;
        HeightRange range{-40, 80};
        if (reduced) {
            grid.sourceRange = HeightGrid::SourceRange{-50, 90};
            range = {-50, 90};
        }
        std::vector<std::string> notes;
        const ShapedSurface shaped = shapeSurface("hill.asc", grid, ReliefSettings{}, false, notes);
        EXPECT_EQ(shaped.asRead.lowest, range.lowest);
        EXPECT_EQ(shaped.asRead.highest, range.highest);
        ASSERT_TRUE(shaped.place.seaLevel);
        EXPECT_NE(grid.heights[0], asRead.heights[0]) << "the relief was not shaped";
        for (const ColourMap map : {ColourMap::Terrain, ColourMap::Viridis, ColourMap::Grey}) {
            const HeightScale before{map, range,
                                     map == ColourMap::Terrain ? std::optional<double>(0) : std::nullopt};
            EXPECT_TRUE(nearlyAlike(triangleColours(grid, scaleOf(map, shaped.place)),
                                    triangleColours(asRead, before)))
                << colourMapName(map) << (reduced ? ", reduced" : "");
        }
    }
}

// A surface data file keeps its heights and light: a map spans its heights, with no sea level,
// and it opens at the viewer's view.
TEST(SurfacePreparation, ASurfaceDataFileIsDrawnAsItIs) {
    HeightGrid grid = gridOf(2, 2, {3, -1, 4, 1});
    grid.light = Point3{0, 1, 0};
    std::vector<std::string> notes;
    const ShapedSurface shaped = shapeSurface("s.dat", grid, ReliefSettings{}, true, notes);
    EXPECT_EQ(std::vector<double>(grid.heights.begin(), grid.heights.end()),
              (std::vector<double>{3, -1, 4, 1}));
    EXPECT_EQ(shaped.place.range.lowest, -1);
    EXPECT_EQ(shaped.place.range.highest, 4);
    EXPECT_FALSE(shaped.place.seaLevel);
    EXPECT_TRUE(shaped.firstView.empty());
    EXPECT_EQ(lightOf(grid, Point3{1, 1, 1}).y, 1);
    EXPECT_EQ(lightOf(gridOf(2, 2, {1, 2, 3, 4}), std::nullopt).x, defaultLight.x);
    EXPECT_TRUE(notes.empty());
}

// The notes the tool and the page both say, word for word.
TEST(SurfacePreparation, TheNotesOfASettledGrid) {
    HeightGrid reduced = gridOf(2, 2, {2.5, 2.5, 2.5, 2.5});
    reduced.sourceRows = 4;
    reduced.sourceCols = 6;
    reduced.rowFactor = 2;
    reduced.colFactor = 3;
    std::vector<std::string> notes;
    ASSERT_FALSE(settleGrid("a.txt", reduced, notes));
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "a.txt: reduced 4 x 6 to 2 x 2 by averaging blocks of 2 x 3 cells",
                         "a.txt: the surface is flat: every height is 2.5",
                     }));
    notes.clear();
    HeightGrid line = gridOf(1, 3, {1, 1, 1});
    ASSERT_FALSE(settleGrid("row.txt", line, notes));
    EXPECT_TRUE(notes.empty()) << "a line of points is not a flat surface";
    EXPECT_EQ(
        nothingToDrawNote("row.txt", line),
        "nothing to draw: row.txt gives 1 x 3 points, and a surface needs at least 2 x 2; the picture is "
        "blank");
    EXPECT_EQ(nothingToDrawNote("a.txt", reduced), "");
}

}  // namespace
}  // namespace morvane::grid
