/*
 * Checks that loading a Surface depends on the numbers in the file and not on their layout or on
 * how many threads parse them. Small files with differing white space must give equal grids, and
 * two short tests pin down what the result of load means. The large test builds 400 x 400 texts,
 * some with a damaged height, and loads each with 1, 3 and 8 threads. The single-thread heights
 * serve as the reference for the other two, so that count has to come first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "parallel/Workers.h"
#include "surface/Surface.h"
#include "tests/support/Equality.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SurfaceText.h"

namespace morvane {
namespace {

using test::same;
using test::sameDouble;
using Status = ReadReport::Status;

struct LayoutCase {
    const char* name;
    const char* content;
};

// GoogleTest calls this to show the parameter in its output; without it the struct would be
// printed as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// The same eleven numbers in any layout give the same Surface.
const LayoutCase layoutCases[] = {
    {"FiveLines", "0 1 1\n3 2\n10 20\n30 40\n50 60\n"},
    {"OneLine", "0 1 1 3 2 10 20 30 40 50 60"},
    {"CrLf", "0 1 1\r\n3 2\r\n10 20\r\n30 40\r\n50 60\r\n"},
    {"EveryWhiteSpace", " \t0\v1\f1\r\r\n\n3    2\t\t10\n20\r30\v40\f50 60"},
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// The constructor loads the file, so the test has only to look at the result. The counts are
// asserted before the loops, which index the grid by them.
TEST_P(LayoutTest, ExampleFileGivesOneSurface) {
    test::SampleFolder files;
    Surface s(files.write("example.dat", GetParam().content).c_str());
    EXPECT_EQ(s.readReport.status, Status::Complete);
    EXPECT_EQ(s.lightInit.x, 0);
    EXPECT_EQ(s.lightInit.y, 1);
    EXPECT_EQ(s.lightInit.z, 1);
    ASSERT_EQ(s.rowCount(), 3);
    ASSERT_EQ(s.colCount(), 2);
    const double expected[3][2] = {{10, 20}, {30, 40}, {50, 60}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(s.heightGrid()[i][j], expected[i][j]) << i << "," << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Load, LayoutTest, ::testing::ValuesIn(layoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The result says whether the file opened, not whether it held a surface: "junk" fails at the
// first number and load still returns true.
TEST(Load, ReturnsTrueForAFileThatOpensWhateverItHolds) {
    test::SampleFolder files;
    Surface s(files.write("junk.dat", "junk").c_str());
    EXPECT_TRUE(s.load(files.write("junk2.dat", "junk").c_str()));
}

// The constructor has already failed on the same path, so the later load is a second failure on an
// empty Surface. It must return false and leave counts at 0 and grids unset.
TEST(Load, MissingFileReturnsFalseAndChangesNothing) {
    test::SampleFolder files;
    Surface s(files.path("missing.dat").c_str());
    EXPECT_EQ(s.readReport.status, Status::NotOpened);
    // The error number of the failed open is kept in the report; which one it is depends on the
    // platform, so the test asks only that it is not 0.
    EXPECT_NE(s.readReport.systemError, 0);
    EXPECT_FALSE(s.load(files.path("missing.dat").c_str()));
    EXPECT_EQ(s.rowCount(), 0);
    EXPECT_EQ(s.colCount(), 0);
    EXPECT_FALSE(s.heightGrid());
    EXPECT_FALSE(s.vertexGrid());
    EXPECT_FALSE(s.triangleGrid());
    EXPECT_EQ(s.triangleRows(), 0);
    EXPECT_EQ(s.triangleCols(), 0);
}

// A file large enough for its heights to be parsed in blocks on several cores: a stop deep inside
// it is reported at the same line, column and field on any number of threads, the heights before
// it are read and those from it on are 0, and trailing text changes nothing.
TEST(Load, LargeFileReadsTheSameOnAnyNumberOfThreads) {
    constexpr int n = 400;
    // Every height is 7 characters and a space, one grid row a line: height (r, c), counted from
    // 0, begins on line r + 3 at column 8c + 1.
    auto grid = [&](int badRow, int badCol, const std::string& bad, int lastRows, const std::string& tail) {
        std::string text = "0.5 1 -1\n" + std::to_string(n) + " " + std::to_string(n) + "\n";
        char cell[16];
        for (int i = 0; i < lastRows; ++i) {
            for (int j = 0; j < n; ++j) {
                // The values lie between 9 and 11, so "%7.3f" pads them to exactly 7 characters,
                // and none is 0, which sets a height that was read apart from one that was not.
                std::snprintf(cell, sizeof cell, "%7.3f", 10 + std::sin(i * 0.1) * std::cos(j * 0.07));
                text += i == badRow && j == badCol ? bad : std::string(cell);
                text += j + 1 < n ? " " : "\n";
            }
        }
        return text + tail;
    };
    // In BadTokenDeepInside the 12.5 of "12.5abc" is a good height, so the stop comes at the 'a',
    // four characters on: column 8 * 133 + 5, with 134 heights of that row read. In
    // OutOfRangeDeepInside the number itself fails, so the column is where it begins.
    const struct {
        const char* name;
        std::string text;
        Status status;
        std::int64_t line;
        std::int64_t column;
        int readRows;  // whole rows read before the stop
        int readCols;
    } cases[] = {
        {"Complete", grid(-1, 0, "", n, ""), Status::Complete, 0, 0, n, 0},
        {"TrailingText", grid(-1, 0, "", n, "junk 1 2 3\n"), Status::Complete, 0, 0, n, 0},
        {"BadTokenDeepInside", grid(287, 133, "12.5abc", n, ""), Status::Stopped, 290, 8 * 133 + 5, 287, 134},
        {"LongNumberDeepInside", grid(150, 7, "0.12345678901234567890", n, ""), Status::Complete, 0, 0, n, 0},
        {"OutOfRangeDeepInside", grid(201, 399, "1e400", n, ""), Status::Stopped, 204, 8 * 399 + 1, 201, 399},
        {"EndsEarly", grid(-1, 0, "", 333, ""), Status::Stopped, 336, 1, 333, 0},
    };
    test::SampleFolder files;
    for (const auto& c : cases) {
        const std::string path = files.write("large.dat", c.text);
        std::vector<double> reference;
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            Workers::setSharedThreads(threads);
            Surface s(path.c_str());
            EXPECT_EQ(s.readReport.status, c.status);
            EXPECT_EQ(s.readReport.line, c.line);
            EXPECT_EQ(s.readReport.column, c.column);
            if (c.status == Status::Stopped) {
                // The report counts from 1 and names the first height that was not read: 287 whole
                // rows and 134 heights give row 288, column 135.
                EXPECT_EQ(s.readReport.expected, "a real number for height row " +
                                                     std::to_string(c.readRows + 1) + ", column " +
                                                     std::to_string(c.readCols + 1));
            }
            ASSERT_EQ(s.rowCount(), n);
            std::vector<double> heights;
            for (int i = 0; i < n; ++i) {
                // The grid is a set of row pointers, so the rows are copied one after another into
                // a single vector that can be indexed and compared as a whole.
                heights.insert(heights.end(), s.heightGrid()[i], s.heightGrid()[i] + n);
            }
            // The number of heights before the stop, for example 287 * 400 + 134 = 114934. From
            // that index on the heights must be 0, and the one just before it must not be.
            const std::size_t read =
                static_cast<std::size_t>(c.readRows) * n + static_cast<std::size_t>(c.readCols);
            for (std::size_t k = read; k < heights.size(); ++k) {
                ASSERT_PRED2(sameDouble, heights[k], 0.0) << "height " << k;
            }
            if (read > 0) {
                EXPECT_NE(heights[read - 1], 0.0);
            }
            if (reference.empty()) {
                reference = heights;
            } else {
                // Compares the bytes, so even a difference in the last bit or in the sign of a
                // zero between thread counts fails the test.
                EXPECT_TRUE(std::memcmp(reference.data(), heights.data(), heights.size() * sizeof(double)) ==
                            0);
            }
        }
    }
    // The thread count is set through a static function and outlives this test, so it is put back
    // to the number of cores for those that follow.
    Workers::setSharedThreads(Workers::cores());
}

}  // namespace
}  // namespace morvane
