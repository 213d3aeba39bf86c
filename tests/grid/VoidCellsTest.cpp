#include "grid/VoidCells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The file's own namespace: its helpers' names stay apart from those of the files it is compiled with.
namespace morvane::grid::void_cells_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

HeightGrid gridOf(std::vector<double> heights) {
    HeightGrid grid;
    grid.rows = 1;
    grid.cols = static_cast<std::int64_t>(heights.size());
    grid.heights.assign(heights.begin(), heights.end());
    return grid;
}

TEST(FillVoidCells, VoidsTakeTheLowestValidHeight) {
    struct Case {
        std::vector<double> heights;
        std::vector<double> filled;
    };
    // In the first case -inf lies below -2 yet is itself a void, so the fill is -2.
    const Case cases[] = {
        {{3, nan, -2, inf, 5, -inf}, {3, -2, -2, -2, 5, -2}},
        {{nan, 7}, {7, 7}},
        {{0.5, -0.0, nan}, {0.5, -0.0, -0.0}},
        {{-1e308, nan, 1e308}, {-1e308, -1e308, 1e308}},
        {{2, 1, 3}, {2, 1, 3}},  // nothing void: unchanged
    };
    for (const Case& c : cases) {
        HeightGrid grid = gridOf(c.heights);
        const Error error = fillVoidCells(grid);
        ASSERT_FALSE(error) << error.message();
        ASSERT_EQ(grid.heights.size(), c.filled.size());
        for (std::size_t i = 0; i < c.filled.size(); ++i) {
            EXPECT_EQ(grid.heights[i], c.filled[i]) << i;
            // -0.0 == 0.0 holds, so the line above would accept a fill that lost its sign; the
            // third case expects -0.0 in the filled cell.
            EXPECT_EQ(std::signbit(grid.heights[i]), std::signbit(c.filled[i])) << i;
        }
    }
}

// The cells filled are kept, and every triangle with one of them as a corner is marked: a void at
// a cell's corner takes out the triangles of all the cells around it that touch it.
TEST(FillVoidCells, TheVoidsAndTheirTrianglesAreKept) {
    HeightGrid grid;
    grid.rows = 3;
    grid.cols = 3;
    grid.heights.assign({1, 2, 3, 4, nan, 6, 7, 8, 9});
    ASSERT_FALSE(fillVoidCells(grid));
    EXPECT_EQ(grid.voids, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(voidCount(grid), 1);
    // Triangle rows 2i (corners (i, j), (i, j + 1), (i + 1, j)) and 2i + 1 ((i, j + 1), (i + 1, j + 1),
    // (i + 1, j)); the centre is a corner of all but the upper-left cell's upper triangle and the
    // lower-right cell's lower one.
    EXPECT_EQ(voidTriangles(grid), (std::vector<std::uint8_t>{0, 1, 1, 1, 1, 1, 1, 0}));
    HeightGrid whole = gridOf({1, 2, 3});
    ASSERT_FALSE(fillVoidCells(whole));
    EXPECT_TRUE(whole.voids.empty());
    EXPECT_TRUE(voidTriangles(whole).empty());
}

TEST(FillVoidCells, AGridWithoutAnyValidHeightIsAnError) {
    for (const std::vector<double>& heights : {std::vector<double>{nan}, {nan, inf, -inf}}) {
        HeightGrid grid = gridOf(heights);
        EXPECT_EQ(fillVoidCells(grid).message(), "no valid height: every cell is nodata or not a number");
    }
    HeightGrid empty;
    EXPECT_FALSE(fillVoidCells(empty));  // no cell, no void: the model says there is nothing to draw
}

}  // namespace
}  // namespace morvane::grid::void_cells_test
