#include "readers/RasterBudget.h"

#include <gtest/gtest.h>

namespace morvane::readers {
namespace {

constexpr std::int64_t MB = std::int64_t{1} << 20;

TEST(RasterBudget, RefusesABlockOverTheBudgetAndCellsBeyondTheFile) {
    struct Case {
        DeclaredRaster raster;
        const char* refusal;  // the start of the message after the name, or empty when read
    };
    const Case cases[] = {
        // 8192 x 8192 Float64 in 256 x 256 tiles, 400 MB of file: read.
        {{8192, 8192, 8, 256, 256, 400 * MB}, ""},
        // A block of exactly the budget is read; one cell more is not.
        {{16384, 8192, 2, 8192, 16384, 256 * MB}, ""},
        {{16385, 8192, 2, 8192, 16385, 257 * MB},
         "refused: one block of the raster is 8192 x 16385 cells, 257 MB"},
        // One 16384 x 16384 Float64 tile in a few hundred bytes: the block is said first.
        {{16384, 16384, 8, 16384, 16384, 248},
         "refused: one block of the raster is 16384 x 16384 cells, 2048 MB"},
        // Up to 64 MB declared, any ratio: a small constant raster compresses beyond 1000 to 1.
        {{4096, 2048, 8, 256, 256, 500}, ""},
        {{4096, 2049, 8, 256, 256, 500},
         "refused: the raster declares 4096 x 2049 cells, 65 MB, in 500 bytes"},
        // 1000 times the file is read, a byte more is refused.
        {{10000, 10000, 8, 256, 256, 800000}, ""},
        {{10000, 10000, 8, 256, 256, 799999},
         "refused: the raster declares 10000 x 10000 cells, 763 MB, in 799999"},
        // A sparse tiled 92000 x 92000 of bytes: a tile index and nothing else.
        {{92000, 92000, 1, 256, 256, 1100000}, "refused: the raster declares 92000 x 92000 cells, 8072 MB"},
    };
    for (const Case& c : cases) {
        const Error error = checkRasterBudget("r.tif", c.raster);
        const std::string expected = c.refusal;
        if (expected.empty()) {
            EXPECT_FALSE(error) << error.message();
        } else {
            ASSERT_TRUE(error) << expected;
            EXPECT_EQ(error.message().substr(0, 7 + expected.size()), "r.tif: " + expected);
        }
    }
}

}  // namespace
}  // namespace morvane::readers
