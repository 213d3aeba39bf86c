#include "grid/binary/GridBinary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "tests/support/HeightGridText.h"

// The file's own namespace: its helpers' names stay apart from those of the files it is compiled with.
namespace morvane::grid::binary_test {
namespace {

using test::gridOf;

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every height, the light and the colours' place come back bit for bit, a void as NaN; without a
// place (a surface data file) the bytes end at the heights, as every page written before held them.
TEST(GridBinary, AGridComesBackExactlyWithOrWithoutItsPlace) {
    HeightGrid grid = gridOf(2, 3, {0.1, -0.0, 1e-310, 4, 5.5, 6});
    grid.voids = {0, 0, 0, 1, 0, 0};
    const Point3 light{-0.8, 1, 1.0 / 3};
    struct Case {
        std::optional<ColourPlace> place;
        std::size_t size;
    };
    const Case cases[] = {
        {std::nullopt, gridBinaryHeader + 6 * 8},
        {ColourPlace{{-0.1, 7.25}, 0.3}, gridBinaryHeader + 6 * 8 + gridBinaryPlace},
        {ColourPlace{{1, 2}, std::nullopt}, gridBinaryHeader + 6 * 8 + gridBinaryPlace},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> bytes = gridBinary(grid, light, c.place);
        ASSERT_EQ(bytes.size(), c.size);
        HeightGrid back;
        std::optional<ColourPlace> place;
        ASSERT_FALSE(gridOfBinary(bytes.data(), static_cast<std::int64_t>(bytes.size()), back, place));
        EXPECT_EQ(back.rows, 2);
        EXPECT_EQ(back.cols, 3);
        ASSERT_TRUE(back.light);
        EXPECT_TRUE(sameBits(back.light->z, light.z));
        ASSERT_EQ(back.heights.size(), 6u);
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_TRUE(k == 3 ? std::isnan(back.heights[k]) : sameBits(back.heights[k], grid.heights[k]))
                << k;
        }
        ASSERT_EQ(place.has_value(), c.place.has_value());
        if (place) {
            EXPECT_TRUE(sameBits(place->range.lowest, c.place->range.lowest));
            EXPECT_TRUE(sameBits(place->range.highest, c.place->range.highest));
            EXPECT_EQ(place->seaLevel, c.place->seaLevel);
        }
    }
}

// Bytes cut short, or a length that neither form of the counts gives, are refused before any
// height is taken, also where the counts' product would overflow.
TEST(GridBinary, BytesThatDoNotMatchTheirCountsAreRefused) {
    const std::vector<unsigned char> bytes =
        gridBinary(gridOf(2, 2, {1, 2, 3, 4}), {0, 1, 0}, ColourPlace{{1, 4}, 0});
    HeightGrid back;
    std::optional<ColourPlace> place;
    const auto refusal = [&](std::vector<unsigned char> cut) {
        const Error error = gridOfBinary(cut.data(), static_cast<std::int64_t>(cut.size()), back, place);
        return error ? error.message() : std::string("read");
    };
    EXPECT_EQ(refusal({bytes.begin(), bytes.begin() + 31}), "the view's heights are cut short");
    for (const std::size_t drop : {8u, 16u, 25u}) {
        EXPECT_EQ(refusal({bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(drop)}),
                  "the view's heights do not match their counts 2 x 2")
            << drop;
    }
    std::vector<unsigned char> longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(refusal(longer), "the view's heights do not match their counts 2 x 2");
    std::vector<unsigned char> huge = bytes;
    std::memset(huge.data() + 24, 0xFF, 8);
    EXPECT_EQ(refusal(huge), "the view's heights do not match their counts 4294967295 x 4294967295");
    EXPECT_EQ(refusal(bytes), "read");
}

// Sea level takes its place in terrain only; the other maps span the range whole.
TEST(GridBinary, SeaLevelIsTerrainsOnly) {
    const ColourPlace place{{-2, 8}, 0.5};
    EXPECT_EQ(scaleOf(ColourMap::Terrain, place).seaLevel, 0.5);
    for (const ColourMap map : {ColourMap::Viridis, ColourMap::Grey, ColourMap::Green}) {
        const HeightScale scale = scaleOf(map, place);
        EXPECT_EQ(scale.seaLevel, std::nullopt);
        EXPECT_EQ(scale.range.lowest, -2);
        EXPECT_EQ(scale.range.highest, 8);
    }
}

}  // namespace
}  // namespace morvane::grid::binary_test
