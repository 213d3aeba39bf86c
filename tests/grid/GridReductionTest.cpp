#include "grid/reduction/GridReduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "surface/Surface.h"

namespace morvane::grid {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double largest = std::numeric_limits<double>::max();

TEST(ReductionFor, TheSmallestFactorsWithinTheLimitAndTheBound) {
    struct Case {
        std::int64_t rows;
        std::int64_t cols;
        std::optional<GridLimit> limit;
        std::int64_t rowFactor;
        std::int64_t colFactor;
    };
    const std::int64_t bound = Surface::maxGridPoints;  // 2048 x 2048
    // A side's limit gives its size divided by the limit, rounded up: 21 columns at most 10 need a
    // factor of 3. For the bound, 4097 x 4096 halved is 2049 x 2048, still too many points, so the
    // factor is 3. In the 3 x 4 * bound case the rows stop at factor 2, leaving two lines, and the
    // columns go on to 8: 2 x bound / 2 points, exactly the bound.
    const Case cases[] = {
        {2, 3, std::nullopt, 1, 1},
        {0, 5, GridLimit{1, 1}, 1, 1},  // nothing to reduce
        {5, -1, GridLimit{1, 1}, 1, 1},
        {10, 10, GridLimit{10, 10}, 1, 1},
        {11, 10, GridLimit{10, 10}, 2, 1},
        {20, 21, GridLimit{10, 10}, 2, 3},
        {100, 7, GridLimit{1, 1}, 100, 7},
        // The bound on points: the same factor on both sides.
        {2048, 2048, std::nullopt, 1, 1},
        {2049, 2048, std::nullopt, 2, 2},
        {1, bound, std::nullopt, 1, 1},
        {1, bound + 1, std::nullopt, 2, 2},
        {4096, 4096, std::nullopt, 2, 2},
        {4097, 4096, std::nullopt, 3, 3},
        {6145, 6144, std::nullopt, 4, 4},
        // Both: each side's limit, then the common factor where the limit leaves too many points.
        {4096, 4096, GridLimit{4096, 1024}, 1, 4},
        {4096, 4096, GridLimit{4096, 2048}, 2, 2},
        {8192, 8192, GridLimit{8192, 8192}, 4, 4},
        {8192, 100, GridLimit{1000, 1000}, 9, 1},
        // A long grid's short side keeps two lines where the common factor would leave one: the
        // long side alone is reduced the more (unless the limit asks for one line).
        {2, bound / 2 + 1, std::nullopt, 1, 2},
        {bound / 2 + 1, 2, std::nullopt, 2, 1},
        {3, 4 * bound, std::nullopt, 2, 8},
        {2, bound / 2 + 1, GridLimit{2, bound}, 1, 2},
        {2, bound / 2 + 1, GridLimit{1, 8}, 2, bound / 16 + 1},
        {5, 4 * bound, GridLimit{3, bound}, 3, 8},
    };
    for (const Case& c : cases) {
        const Reduction r = reductionFor(c.rows, c.cols, c.limit);
        EXPECT_EQ(r.rowFactor, c.rowFactor) << c.rows << " x " << c.cols;
        EXPECT_EQ(r.colFactor, c.colFactor) << c.rows << " x " << c.cols;
        EXPECT_EQ(r.reduces(), c.rowFactor > 1 || c.colFactor > 1);
    }
}

// Averages the rows given whole, or each in parts of `part` columns.
HeightGrid averaged(std::int64_t rows, std::int64_t cols, Reduction reduction,
                    const std::vector<double>& heights, std::int64_t part = 0) {
    BlockAverager averager(rows, cols, reduction);
    // Heights are stored row by row, and the averager must receive them in that order.
    for (std::int64_t i = 0; i < rows; ++i) {
        const double* row = heights.data() + i * cols;
        if (part == 0) {
            averager.addRow(row);
            continue;
        }
        // The last part of a row is cut to what remains: 5 columns in parts of 2 go in as 2, 2 and
        // 1.
        for (std::int64_t j = 0; j < cols; j += part) {
            averager.addRowPart(row + j, std::min(part, cols - j));
        }
    }
    HeightGrid grid;
    averager.finish(grid);
    return grid;
}

std::vector<double> heightsOf(const HeightGrid& grid) {
    return std::vector<double>(grid.heights.begin(), grid.heights.end());
}

// NaN is unequal to itself, so an expected void is matched by kind and not by value. Other heights
// must be exactly equal, though 0.0 and -0.0 count as the same here. The size check comes first to
// keep the index within both lists.
void expectSame(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(actual[i])) << i << ": " << actual[i];
        } else {
            EXPECT_EQ(actual[i], expected[i]) << i;
        }
    }
}

TEST(BlockAverager, EachBlockIsTheMeanOfItsValidHeights) {
    // 3 x 5 in blocks of 2 x 2: the last row and column of blocks are cut short.
    const std::vector<double> heights = {
        1, 2,   3,    4, 5,    //
        6, nan, 8,    9, inf,  //
        1, 1,   -inf, 3, 7,
    };
    for (const std::int64_t part : {0, 1, 2, 3}) {
        const HeightGrid grid = averaged(3, 5, Reduction{2, 2}, heights, part);
        EXPECT_EQ(grid.rows, 2);
        EXPECT_EQ(grid.cols, 3);
        EXPECT_EQ(grid.rowFactor, 2);
        EXPECT_EQ(grid.colFactor, 2);
        expectSame(heightsOf(grid), {3, 6, 5, 1, 3, 7});
        // The range of the valid heights as read, wider than the means'.
        ASSERT_TRUE(grid.sourceRange) << part;
        EXPECT_EQ(grid.sourceRange->lowest, 1) << part;
        EXPECT_EQ(grid.sourceRange->highest, 9) << part;
    }
    // A block without a valid height is void.
    const HeightGrid voids = averaged(2, 2, Reduction{1, 2}, {nan, inf, 1, nan});
    expectSame(heightsOf(voids), {nan, 1});
}

TEST(BlockAverager, PartsOfAnySizeAverageToTheBitsOfWholeRows) {
    // Heights of every scale, voids among them, and sums that overflow within a row or only
    // across rows; the parts run across the rows' ends.
    const double values[] = {1.5, -0.0, 1e-300, nan, 3e307, largest, -largest, 7, inf, 0.1, 1e300, -2.5};
    const std::int64_t rows = 7;
    const std::int64_t cols = 23;
    std::vector<double> heights;
    for (std::int64_t i = 0; i < rows * cols; ++i) {
        // A step of 5 visits all 12 values, as 5 and 12 share no factor, and i / 7 shifts the
        // sequence by one after every seven heights.
        heights.push_back(values[(i * 5 + i / 7) % 12]);
    }
    for (const Reduction reduction :
         {Reduction{}, Reduction{1, 3}, Reduction{2, 2}, Reduction{3, 23}, Reduction{7, 5}}) {
        const std::vector<double> whole = heightsOf(averaged(rows, cols, reduction, heights));
        for (const std::int64_t part :
             {std::int64_t{1}, std::int64_t{2}, std::int64_t{5}, cols, std::int64_t{40}, rows * cols}) {
            // Fed from the one long buffer instead of through averaged, which cuts its parts at
            // each row's end. A part of 40 covers the first row of 23 and 17 heights of the
            // second.
            BlockAverager averager(rows, cols, reduction);
            for (std::int64_t j = 0; j < rows * cols; j += part) {
                averager.addRowPart(heights.data() + j, std::min(part, rows * cols - j));
            }
            HeightGrid grid;
            averager.finish(grid);
            const std::vector<double> parted = heightsOf(grid);
            ASSERT_EQ(parted.size(), whole.size());
            // Comparing bytes is stricter than comparing values: it tells -0.0 from 0.0 and lets a
            // NaN match only the same NaN.
            EXPECT_EQ(std::memcmp(parted.data(), whole.data(), whole.size() * sizeof(double)), 0)
                << reduction.rowFactor << " x " << reduction.colFactor << " in parts of " << part;
        }
    }
}

// Even without any averaging, infinities come out as NaN, while the smallest subnormal and the
// sign of zero survive.
TEST(BlockAverager, FactorsOfOneKeepEveryHeightAndVoidTheRest) {
    const std::vector<double> heights = {0.1, -0.0, 1e308, nan, -inf, 5e-324};
    for (const std::int64_t part : {0, 1, 4}) {
        const HeightGrid grid = averaged(2, 3, Reduction{}, heights, part);
        EXPECT_EQ(grid.rows, 2);
        EXPECT_EQ(grid.cols, 3);
        expectSame(heightsOf(grid), {0.1, -0.0, 1e308, nan, nan, 5e-324});
        EXPECT_TRUE(std::signbit(grid.heights[1]));
    }
}

// The plain sum of two largest doubles is infinite though their mean is not, so a simple sum and
// divide would fail here.
TEST(BlockAverager, MeansOfHugeHeightsDoNotOverflow) {
    for (const std::int64_t part : {0, 1}) {
        const HeightGrid grid =
            averaged(1, 4, Reduction{1, 2}, {largest, largest, -largest, -largest / 2}, part);
        expectSame(heightsOf(grid), {largest, -largest * 0.75});
    }
    // Two rows whose sums overflow only together.
    const HeightGrid rows = averaged(2, 1, Reduction{2, 1}, {largest, largest / 2});
    expectSame(heightsOf(rows), {largest * 0.75});
}

TEST(ReduceGrid, ReducesAGridHeldWhole) {
    HeightGrid grid;
    grid.rows = 2;
    grid.cols = 4;
    grid.heights = {1, 2, 3, 4, 5, 6, 7, 8};
    grid.light = Point3{0, 1, 0};
    reduceGrid(grid, GridLimit{1, 2});
    EXPECT_EQ(grid.rows, 1);
    EXPECT_EQ(grid.cols, 2);
    expectSame(heightsOf(grid), {3.5, 5.5});
    EXPECT_TRUE(grid.light);

    HeightGrid kept;
    kept.rows = 2;
    kept.cols = 2;
    kept.heights = {1, nan, 3, 4};
    reduceGrid(kept, GridLimit{2, 2});
    expectSame(heightsOf(kept), {1, nan, 3, 4});  // untouched: void cells stay for fillVoidCells
    EXPECT_EQ(kept.rowFactor, 1);
    EXPECT_FALSE(kept.sourceRange);
    // A second reduction keeps the range of the first's source.
    EXPECT_EQ(grid.sourceRange->highest, 8);
    reduceGrid(grid, GridLimit{1, 1});
    expectSame(heightsOf(grid), {4.5});
    EXPECT_EQ(grid.sourceRange->lowest, 1);
    EXPECT_EQ(grid.sourceRange->highest, 8);
}

}  // namespace
}  // namespace morvane::grid
