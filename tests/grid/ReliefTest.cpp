#include "grid/relief/Relief.h"
#include "grid/relief/ReliefRule.h"
#include "tests/support/HeightGridText.h"

#include "grid/colour/HeightColours.h"
#include "grid/view/FirstView.h"
#include "parallel/Workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The file's own namespace: its helpers' names stay apart from those of the files it is compiled with.
namespace morvane::grid::relief_test {
namespace {

using test::gridOf;

std::vector<double> heightsOf(const HeightGrid& grid) {
    return {grid.heights.begin(), grid.heights.end()};
}

// A 5 x 5 grid whose heights rise by 10 along each row, from 100.
HeightGrid ramp() {
    std::vector<double> heights;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            heights.push_back(100 + 10 * j);
        }
    }
    return gridOf(5, 5, heights);
}

// Half the column count is the deepest point of the viewer's rule; one unit is one cell wide.
TEST(Relief, FitMapsTheReliefFromTheFloorBelowTheEyeOrFromTheTop) {
    struct Case {
        ReliefSettings settings;
        double lowest;
        double highest;
    };
    // The ramp's steps of 10 over 40 call for more than the cap, a quarter of its 4 cells.
    const Case cases[] = {
        {{ReliefScale::Fit, 1}, -2.5, -1.5},
        {{ReliefScale::Fit, 2}, -2.5, -0.5},
        {{ReliefScale::Fit, 5}, -2.5, 2.5},  // taller than the floor is deep: from the top down
    };
    for (const Case& c : cases) {
        HeightGrid grid = ramp();
        std::vector<std::string> notes;
        const HeightMapping mapping = mapHeights(grid, c.settings, notes);
        EXPECT_TRUE(notes.empty());
        EXPECT_DOUBLE_EQ(grid.at(3, 0), c.lowest) << c.settings.exaggeration;
        EXPECT_DOUBLE_EQ(grid.at(3, 4), c.highest) << c.settings.exaggeration;
        // Linear in between, and the mapping puts a height where the grid's cell of it went.
        EXPECT_DOUBLE_EQ(grid.at(1, 2), (c.lowest + c.highest) / 2) << c.settings.exaggeration;
        EXPECT_EQ(mapping.apply(120), grid.at(1, 2));
        EXPECT_EQ(mapping.apply(100), grid.at(4, 0));
    }
    // A flat grid, at 0 or anywhere, lies on the floor.
    for (const double h : {0.0, -7.0, 3e5}) {
        HeightGrid flat = gridOf(2, 2, {h, h, h, h});
        std::vector<std::string> notes;
        mapHeights(flat, {}, notes);
        EXPECT_EQ(heightsOf(flat), (std::vector<double>{-1, -1, -1, -1})) << h;
    }
}

// A 41 x 41 grid: a checkerboard of 0 and `step` (rough ground, or noise), or a smooth ramp.
HeightGrid checkerboard(double step) {
    std::vector<double> heights;
    for (int i = 0; i < 41; ++i) {
        for (int j = 0; j < 41; ++j) {
            heights.push_back((i + j) % 2 * step);
        }
    }
    return gridOf(41, 41, heights);
}

TEST(Relief, FitReadsTheSlopesWithinTheCapAndNeverBelowTrueRelief) {
    struct Case {
        const char* name;
        HeightGrid grid;
        std::optional<GroundCells> ground;
        double exaggeration;
        double relief;      // in cell widths
        std::string ratio;  // the note's times true relief, where the units give one
    };
    HeightGrid smooth = checkerboard(0);
    for (std::int64_t j = 0; j < 41; ++j) {
        for (std::int64_t i = 0; i < 41; ++i) {
            smooth.at(i, j) = static_cast<double>(j);
        }
    }
    // Rough ground at the slope: one cell up per cell across, not needles of the cap's 10 cells.
    HeightGrid rough = checkerboard(3);
    // One tall spike on gentle ground: the steepest 2% of steps are the ground's, the cap holds.
    HeightGrid spike = smooth;
    spike.at(20, 20) = 1e6;
    // Gentle ripples of 0.2 in one half, rough steps of 2 in the other: the steepest steps set it.
    HeightGrid mixed = checkerboard(0);
    for (std::int64_t i = 0; i < 41; ++i) {
        for (std::int64_t j = 0; j < 41; ++j) {
            mixed.at(i, j) = static_cast<double>(j % 2) * (i < 20 ? 0.2 : 2);
        }
    }
    const GroundCells metres{30, 30, GroundCells::Units::Metres, 0, true};
    const GroundCells fine{1, 1, GroundCells::Units::Metres, 0, true};
    const Case cases[] = {
        {"rough, units unknown", rough, std::nullopt, 1, 1, ""},
        {"rough, 30 m cells", rough, metres, 1, 1, "10"},
        {"rough, 1 m cells: true relief is steeper", rough, fine, 1, 3, "1"},
        {"rough, exaggerated", rough, std::nullopt, 2, 2, ""},
        {"smooth ramp: the cap", smooth, std::nullopt, 1, 10, ""},
        {"ripples and rough ground", mixed, std::nullopt, 1, 1, ""},
        {"a spike: the cap", spike, metres, 1, 10, "0.0003"},
        {"flat", checkerboard(0), metres, 1, 0, ""},
    };
    for (const Case& c : cases) {
        HeightGrid grid = c.grid;
        grid.ground = c.ground;
        const auto [lowest, highest] = std::minmax_element(grid.heights.begin(), grid.heights.end());
        const FittedRelief fitted = fitRelief(grid, *lowest, *highest, c.exaggeration);
        EXPECT_DOUBLE_EQ(fitted.relief, c.relief) << c.name;
        if (c.ratio.empty()) {
            EXPECT_EQ(fitted.note, "") << c.name;
        } else {
            EXPECT_EQ(fitted.note, "relief drawn " + c.ratio +
                                       " times as tall as on the ground (the steepest 2% of slopes at most "
                                       "45 degrees, the relief at most 25% of the longer side)")
                << c.name;
        }
    }
}

// A grid whose steps, ranges and view are taken in many pieces, of scattered heights whose steps
// are each their own: one thread finds what several find, to the bit.
TEST(Relief, TheFitTheRangeAndTheFirstViewAreTheSameOnOneThreadAsOnSeveral) {
    std::vector<double> heights;
    std::uint32_t state = 1;
    for (std::int64_t k = 0; k < 700 * 700; ++k) {
        state = state * 1664525u + 1013904223u;
        heights.push_back(static_cast<double>(state >> 8) / 65536 - 128);
    }
    const HeightGrid grid = gridOf(700, 700, heights);
    struct Found {
        double relief;
        HeightRange range;
        std::vector<ViewStep> steps;
    };
    const auto find = [&grid](int threads) {
        Workers::setSharedThreads(threads);
        return Found{fitRelief(grid, -128, 128, 1).relief, heightRange(grid), firstViewSteps(grid)};
    };
    const Found one = find(1);
    const Found several = find(6);
    Workers::setSharedThreads(Workers::cores());
    const auto bits = [](double v) {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    EXPECT_EQ(bits(one.relief), bits(several.relief));
    EXPECT_EQ(bits(one.range.lowest), bits(several.range.lowest));
    EXPECT_EQ(bits(one.range.highest), bits(several.range.highest));
    ASSERT_EQ(one.steps.size(), several.steps.size());
    for (std::size_t k = 0; k < one.steps.size(); ++k) {
        EXPECT_EQ(one.steps[k].command, several.steps[k].command);
        EXPECT_EQ(one.steps[k].clicks, several.steps[k].clicks);
    }
}

// Land well above sea level, in more heights than one piece of the cores' work: its range and its
// relief are those of a single pass on one thread (where the pieces run as one) as on six.
TEST(Relief, LandAboveSeaLevelIsMeasuredAlikeOnOneThreadAndOnSeveral) {
    std::vector<double> heights;
    for (std::int64_t k = 0; k < 420 * 420; ++k) {
        heights.push_back(1000 + static_cast<double>((k * 7919) % 1000) / 4);
    }
    const HeightGrid land = gridOf(420, 420, heights);
    const auto [lowest, highest] = std::minmax_element(heights.begin(), heights.end());
    std::vector<HeightGrid::Heights> mapped;
    for (const int threads : {1, 6}) {
        Workers::setSharedThreads(threads);
        const HeightRange range = heightRange(land);
        EXPECT_EQ(range.lowest, *lowest) << threads << " threads";
        EXPECT_EQ(range.highest, *highest) << threads << " threads";
        HeightGrid grid = land;
        std::vector<std::string> notes;
        mapHeights(grid, {}, notes);
        mapped.push_back(grid.heights);
    }
    Workers::setSharedThreads(Workers::cores());
    EXPECT_EQ(mapped[0], mapped[1]);
}

TEST(Relief, HeightsAsFarApartAsDoublesGoMapToFiniteHeights) {
    for (const ReliefScale scale : {ReliefScale::Fit, ReliefScale::True}) {
        HeightGrid grid = gridOf(3, 3, {1e308, -1e308, 0, -1e308, 1e308, 5, 0, 0, -1.7976931348623157e308});
        grid.ground = GroundCells{30, 30, GroundCells::Units::Metres, 0, true};
        std::vector<std::string> notes;
        const HeightMapping mapping = mapHeights(grid, {scale, 1}, notes);
        for (const double h : grid.heights) {
            EXPECT_TRUE(std::isfinite(h)) << h;
        }
        EXPECT_LT(grid.at(2, 2), grid.at(1, 1));
        EXPECT_LT(grid.at(1, 0), grid.at(0, 2));
        EXPECT_LT(grid.at(0, 2), grid.at(0, 0));
        EXPECT_EQ(mapping.apply(0), grid.at(2, 0));
        // The whole span at the cap, a quarter of the 2 cells.
        EXPECT_DOUBLE_EQ(grid.at(0, 0) - grid.at(2, 2), 0.5);
    }
}

TEST(Relief, TrueUsesMetresOfGroundAndHeightOrSaysWhyNot) {
    // 10 m cells and 20 m of relief: two cells tall.
    HeightGrid metres = ramp();
    metres.ground = GroundCells{2.5, 2.5, GroundCells::Units::Metres, 0, true};
    metres.at(0, 0) =
        80;  // the lowest now 80, so the relief is 60 m: 24 cells, taller than the floor is deep
    HeightGrid small = ramp();
    small.ground = GroundCells{20, 20, GroundCells::Units::Metres, 0, true};
    std::vector<std::string> notes;
    mapHeights(small, {ReliefScale::True, 1}, notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(small.at(0, 0), -2.5);
    EXPECT_EQ(small.at(0, 4), -0.5);  // 40 m over 20 m cells
    mapHeights(metres, {ReliefScale::True, 1}, notes);
    EXPECT_EQ(metres.at(0, 0), 2.5 - 24);
    EXPECT_EQ(metres.at(0, 4), 2.5);

    // Degrees: a cell of 2 x 1 arc seconds at 60 degrees is square, 30.9 m a side.
    HeightGrid degrees = ramp();
    degrees.ground = GroundCells{2.0 / 3600, 1.0 / 3600, GroundCells::Units::Degrees, 60, true};
    mapHeights(degrees, {ReliefScale::True, 3}, notes);
    const double side = 6378137 * 3.141592653589793 / 180 / 3600;
    EXPECT_NEAR(degrees.at(0, 4) - degrees.at(0, 0), 3 * 40 / side, 1e-9);
    EXPECT_TRUE(notes.empty());

    // Without metres for both, the relief fits, and the note says so.
    for (const GroundCells ground : {GroundCells{30, 30, GroundCells::Units::Metres, 0, false},
                                     GroundCells{30, 30, GroundCells::Units::Unknown, 0, true}}) {
        HeightGrid grid = ramp();
        grid.ground = ground;
        std::vector<std::string> said;
        mapHeights(grid, {ReliefScale::True, 1}, said);
        EXPECT_DOUBLE_EQ(grid.at(0, 4), -1.5);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0],
                  "--relief true needs a raster whose ground and heights are both metres; the relief is "
                  "fitted to the data instead");
    }
}

TEST(Relief, UnequalCellsAreResampledOnTheirCloserSide) {
    // Columns 1 m apart, rows 2 m: every other column is kept, exactly.
    HeightGrid wide = gridOf(2, 5, {0, 1, 2, 3, 4, 10, 11, 12, 13, 14});
    wide.ground = GroundCells{1, 2, GroundCells::Units::Metres, 0, true};
    squareGroundCells(wide);
    EXPECT_EQ(wide.cols, 3);
    EXPECT_EQ(heightsOf(wide), (std::vector<double>{0, 2, 4, 10, 12, 14}));
    EXPECT_EQ(wide.ground->width, 2);
    EXPECT_EQ(wide.ground->height, 2);
    // Rows closer: 4 rows over 3 spacings become 3 rows, interpolated between.
    HeightGrid tall = gridOf(4, 2, {0, 0, 3, 30, 6, 60, 9, 90});
    tall.ground = GroundCells{3, 2, GroundCells::Units::Metres, 0, true};
    squareGroundCells(tall);
    EXPECT_EQ(tall.rows, 3);
    EXPECT_EQ(heightsOf(tall), (std::vector<double>{0, 0, 4.5, 45, 9, 90}));
    // Degrees at 60: a degree of longitude is half a degree of latitude there.
    HeightGrid degrees = gridOf(2, 5, {0, 1, 2, 3, 4, 10, 11, 12, 13, 14});
    degrees.ground = GroundCells{1, 1, GroundCells::Units::Degrees, 60, false};
    squareGroundCells(degrees);
    EXPECT_EQ(degrees.cols, 3);
    // Square cells, and text inputs without ground, are left alone.
    HeightGrid square = ramp();
    square.ground = GroundCells{30, 30, GroundCells::Units::Metres, 0, true};
    squareGroundCells(square);
    EXPECT_EQ(heightsOf(square), heightsOf(ramp()));
    HeightGrid text = gridOf(2, 5, {0, 1, 2, 3, 4, 10, 11, 12, 13, 14});
    squareGroundCells(text);
    EXPECT_EQ(text.cols, 5);
}

// A resampled point is without data when a point it takes weight from is: three points over four
// columns take the middle from columns 1 and 2 alike, the ends from columns 0 and 3 alone.
TEST(Relief, ResampledCellsKeepTheVoidsTheyTouch) {
    struct Case {
        std::vector<std::uint8_t> voids;  // of the first row of 2 x 4
        std::vector<std::uint8_t> resampled;
    };
    const Case cases[] = {
        {{0, 1, 0, 0}, {0, 1, 0}},
        {{0, 0, 1, 0}, {0, 1, 0}},
        {{1, 0, 0, 0}, {1, 0, 0}},
        {{0, 0, 0, 1}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        HeightGrid grid = gridOf(2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
        grid.ground = GroundCells{1, 1.5, GroundCells::Units::Metres, 0, true};
        grid.voids = c.voids;
        grid.voids.resize(8, 0);
        squareGroundCells(grid);
        ASSERT_EQ(grid.cols, 3);
        std::vector<std::uint8_t> expected = c.resampled;
        expected.resize(6, 0);
        EXPECT_EQ(grid.voids, expected);
    }
}

TEST(Relief, GridsThatAreNotSquareKeepTheirCells) {
    // No floor cells are added around a grid that is not square, so no wall stands at its high
    // edge, and a long strip is not reduced to fit a square: the shaped grid is the grid read.
    for (const auto& [rows, cols] :
         {std::pair<std::int64_t, std::int64_t>{2, 4}, {3, 2}, {2, 2048}, {4098, 2}}) {
        std::vector<double> heights;
        for (std::int64_t k = 0; k < rows * cols; ++k) {
            heights.push_back(static_cast<double>(k % 7));
        }
        HeightGrid grid = gridOf(rows, cols, heights);
        std::vector<std::string> notes;
        shapeRelief(grid, ReliefSettings{}, notes);
        EXPECT_EQ(grid.rows, rows);
        EXPECT_EQ(grid.cols, cols);
        EXPECT_EQ(grid.rowFactor, 1);
        EXPECT_TRUE(notes.empty()) << rows << " x " << cols;
        // The heights keep their order: one increasing map of each.
        for (std::int64_t k = 1; k < rows * cols; ++k) {
            EXPECT_EQ(grid.heights[k] < grid.heights[k - 1], heights[k] < heights[k - 1]);
        }
    }
}

TEST(Relief, AsReadKeepsTheGridAndAGridWithoutATriangleIsKept) {
    HeightGrid strip = gridOf(2, 4, {5, 6, 7, 8, 9, 10, 11, 12});
    strip.ground = GroundCells{1, 3, GroundCells::Units::Metres, 0, true};
    std::vector<std::string> notes;
    shapeRelief(strip, {ReliefScale::AsRead, 5}, notes);
    EXPECT_EQ(strip.rows, 2);
    EXPECT_EQ(heightsOf(strip), (std::vector<double>{5, 6, 7, 8, 9, 10, 11, 12}));
    HeightGrid row = gridOf(1, 3, {1, 2, 3});
    shapeRelief(row, {}, notes);
    EXPECT_EQ(heightsOf(row), (std::vector<double>{1, 2, 3}));
    // The whole chain: a strip of square cells stays the strip it is, its relief fitted.
    strip.ground->height = 1;
    shapeRelief(strip, {}, notes);
    EXPECT_EQ(strip.rows, 2);
    EXPECT_EQ(strip.cols, 4);
    EXPECT_EQ(*std::min_element(strip.heights.begin(), strip.heights.end()), -2);
    // The cap, a quarter of 3 cells, below the true relief of 7 m over 1 m cells.
    EXPECT_DOUBLE_EQ(*std::max_element(strip.heights.begin(), strip.heights.end()), -2 + 0.75);
    EXPECT_EQ(notes,
              (std::vector<std::string>{
                  "relief drawn 0.107 times as tall as on the ground (the steepest 2% of slopes at most "
                  "45 degrees, the relief at most 25% of the longer side)"}));
}

}  // namespace
}  // namespace morvane::grid::relief_test
