/*
 * Checks how the start of a surface file, a light and two counts, is read, judged for size and
 * named in messages. The parameterised test writes a case's text to a sample file, lets a
 * NumberReader read from it, then compares the header and the reader's position with the table.
 * The two plain tests need no file: one probes the size bound from both sides, the other the
 * wording for a height's place.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "numbers/NumberReader.h"
#include "surface/Surface.h"
#include "surface/file/SurfaceFileHeader.h"
#include "tests/support/SampleFolder.h"

namespace morvane {
namespace {

struct HeaderCase {
    const char* name;
    const char* content;
    const char* expected;  // what the first failed read wanted, "" when all five were read
    double lightZ;
    std::int32_t rows;
    std::int32_t cols;
    std::int64_t line;  // where the reader stopped, or where its last read began
    std::int64_t column;
    std::int64_t countLine;
    std::int64_t countColumn;
};
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Each field in turn is the first that fails; fields after it keep their value (here 7).
const HeaderCase headerCases[] = {
    {"AllFive", "0.5 1 2\n  30 40\n1", "", 2, 30, 40, 2, 6, 2, 3},
    {"NoLightX", "x", "a real number for light x", 7, 7, 7, 1, 1, 0, 0},
    {"NoLightY", "1", "a real number for light y", 7, 7, 7, 1, 2, 0, 0},
    {"NoLightZ", "1 2 z", "a real number for light z", 7, 7, 7, 1, 5, 0, 0},
    {"NoRowCount", "1 2 3\n-x", "an integer for the row count", 3, 7, 7, 2, 1, 2, 1},
    {"FractionalRowCount", "1 2 3\n4.5 6", "an integer for the column count", 3, 4, 7, 2, 2, 2, 1},
    {"NoColumnCount", "1 2 3\n\n 4 ", "an integer for the column count", 3, 4, 7, 3, 4, 3, 2},
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, ReadsTheFieldsUpToTheFirstThatFails) {
    const HeaderCase& c = GetParam();
    test::SampleFolder files;
    std::FILE* file = std::fopen(files.write("header.dat", c.content).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    NumberReader reader(file);
    // The 7s mark fields that were not written: in NoLightZ light z is still 7. The count position
    // is left out here and is expected to stay 0 when the row count is not reached.
    SurfaceFileHeader header{{7, 7, 7}, 7, 7};
    EXPECT_EQ(readSurfaceFileHeader(reader, header), c.expected);
    EXPECT_EQ(header.light.z, c.lightZ);
    EXPECT_EQ(header.rows, c.rows);
    EXPECT_EQ(header.cols, c.cols);
    EXPECT_EQ(reader.startLine(), c.line);
    EXPECT_EQ(reader.startColumn(), c.column);
    EXPECT_EQ(header.countLine, c.countLine);
    EXPECT_EQ(header.countColumn, c.countColumn);
    std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(Header, HeaderTest, ::testing::ValuesIn(headerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The bound on grid points, on each side of it, and counts of 0 or less, which hold no height.
TEST(Header, TooLargeAtMostTheBound) {
    // The bound is 4194304, or 2048 x 2048. A single count above it is too large even beside 0 or
    // a negative count, while INT32_MIN twice must pass although the product is a positive 2^62.
    const std::int32_t most = static_cast<std::int32_t>(Surface::maxGridPoints);
    const struct {
        std::int32_t rows;
        std::int32_t cols;
        bool tooLarge;
    } cases[] = {
        {2048, 2048, false},
        {2049, 2048, true},
        {2048, 2049, true},
        {most, 1, false},
        {1, most, false},
        {most + 1, 0, true},
        {0, most + 1, true},
        {most, 0, false},
        {-5, most, false},
        {-1, INT32_MAX, true},
        {INT32_MIN, INT32_MIN, false},
        {0, 0, false},
    };
    for (const auto& c : cases) {
        SurfaceFileHeader header;
        header.rows = c.rows;
        header.cols = c.cols;
        EXPECT_EQ(header.tooLarge(), c.tooLarge) << c.rows << " x " << c.cols;
    }
    EXPECT_EQ(tooLargeMessage(), "the grid is too large: at most 4194304 points (rows x columns)");
}

// The index runs row by row: with 3 columns, index 5 is 5 / 3 = 1 and 5 % 3 = 2, named row 2,
// column 3.
TEST(Header, HeightsAreNamedByRowAndColumnFromOne) {
    EXPECT_EQ(heightExpected(0, 3), "a real number for height row 1, column 1");
    EXPECT_EQ(heightExpected(5, 3), "a real number for height row 2, column 3");
    EXPECT_EQ(heightExpected(6, 3), "a real number for height row 3, column 1");
}

}  // namespace
}  // namespace morvane
