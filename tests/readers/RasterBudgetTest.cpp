#include "readers/raster/RasterBudget.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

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
        // An ASCII grid holds a number in two bytes at least: its header cannot promise more.
        {{2, 2, 4, 2, 1, 7, true}, ""},
        {{3999, 4, 4, 4, 1, 89, true}, "refused: the grid declares 3999 x 4 cells, but its 89 bytes of text"},
        {{3999, 4, 4, 4, 1, 89, false}, ""},
        // Counted, the words must be as many as the cells, the header's among them.
        {{3000, 4, 4, 4, 1, 30050, true, true, 12000}, ""},
        {{3000, 4, 4, 4, 1, 30050, true, true, 11999},
         "refused: the grid declares 3000 x 4 cells, but its text holds only 11999 numbers"},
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

TEST(RasterBudget, AFullReadExpectedToPassTenSecondsIsSaid) {
    struct Case {
        DeclaredRaster raster;
        const char* note;  // empty when the read is quick
    };
    const Case cases[] = {
        // 8192 x 8192 Float32, deflated to 140 MB: a few seconds.
        {{8192, 8192, 4, 256, 256, 140 * MB}, ""},
        // Cells alone, about 10^9 of them, either side of the limit.
        {{31622, 31622, 4, 256, 256, 0}, ""},
        {{31623, 31623, 4, 256, 256, 0}, "r.tif: reading all 31623 x 31623 cells takes about 11 s ("},
        {{40000, 40000, 1, 256, 256, 1 * MB}, "r.tif: reading all 40000 x 40000 cells takes about 17 s"},
        // Few cells in many bytes: the decoding counts.
        {{1000, 1000, 8, 256, 256, 2000 * MB}, "r.tif: reading all 1000 x 1000 cells takes about 21 s"},
    };
    for (const Case& c : cases) {
        const std::string note = slowReadNote("r.tif", c.raster);
        EXPECT_EQ(note.substr(0, std::string(c.note).size()), c.note);
        EXPECT_EQ(note.empty(), std::string(c.note).empty()) << note;
        EXPECT_EQ(fullReadSeconds(c.raster) > slowReadSeconds, !note.empty());
    }
}

TEST(RasterBudget, AContainerUnpacksToNoMoreThanTheGridUsesNorThanItsRatioAllows) {
    // 64 MB at least, whatever the grid and the packed size.
    EXPECT_EQ(unpackBudget(100, 4), 64 * MB);
    // A thousand times the packed size, when the grid could use more.
    EXPECT_EQ(unpackBudget(1 * MB, std::int64_t{1} << 22), 1000 * MB);
    // What the grid's points use, when the packed size allows more.
    EXPECT_EQ(unpackBudget(1000 * MB, 512 * 512), 512 * MB);
}

// The words of an ASCII grid's text, counted from the file itself: every blank GDAL skips parts
// them, a word across two of the counter's reads is one, and the count stops once enough are found.
TEST(RasterBudget, TheWordsOfAGridsTextAreCountedFromItsFile) {
    const std::string chunkEdge = std::string((std::size_t{1} << 16) - 2, ' ') + "1234 5";
    struct Case {
        const char* what;
        std::string text;
        std::int64_t enough;
        std::int64_t words;
    };
    const Case cases[] = {
        {"every blank", "1\r2\v3\f4\t5 6\n7\r\n", 100, 7},
        {"blanks only", " \n\t ", 100, 0},
        {"a word across two reads", chunkEdge, 100, 2},
        {"enough found in the first read", chunkEdge + std::string(1 << 16, ' ') + "7 8", 1, 1},
    };
    for (const Case& c : cases) {
        const int fd = memfd_create("words", MFD_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.text.data(), c.text.size()), static_cast<ssize_t>(c.text.size()));
        EXPECT_EQ(wordsInFile(fd, c.enough), c.words) << c.what;
        close(fd);
    }
}

}  // namespace
}  // namespace morvane::readers
