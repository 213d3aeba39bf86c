/*
 * Pins down the reading rules of load, one small file per case: which characters belong to a
 * number, what counts as out of range, and what is left behind when a read fails. A single
 * parameterised test writes the case's text, lets the Surface constructor load it, and compares
 * light, counts, heights and report with the table. Reads follow each other without separators
 * being required, so a number that ends early leaves its remaining characters to the next read,
 * which is then the one reported. Fields and heights from the failed read on are expected to be 0.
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

// One case of the reading rules: a file and everything load leaves behind.
struct ReadCase {
    const char* name;
    // A std::string and not a C string, because ControlByteFails has a zero byte in the middle of
    // its text, where a C string would end.
    std::string content;
    Point3 light;
    // The counts are expected as they were read, negative ones included: NegativeCounts leaves -3
    // and 5, with no grid.
    int rows;
    int cols;
    std::vector<double> heights;  // row by row, rows * cols of them when both are positive
    Status status;
    // The members from here on have defaults, so a case that reads to the end can stop at its
    // status.
    std::int64_t line = 0;  // of the failed read (Stopped only)
    std::int64_t column = 0;
    const char* expected = "";
};

// Shows a failing case by its name in GoogleTest's output instead of dumping the bytes of the
// struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// The exact value of the double 0.1; 1 written with 1200 leading zeros and 1000 trailing ones
// taken back by the exponent; 2^53 + 1 (a tie) pushed up by a 1 a thousand digits later.
const std::string longNumbers = "0.1000000000000000055511151231257827021181583404541015625 " +
                                std::string(1200, '0') + "1" + std::string(1000, '0') +
                                "e-1000 9007199254740993." + std::string(1000, '0') + "1";

// Ties without a tail round to even, leading zeros or not; a zero stays zero whatever its exponent.
const std::string halfway =
    "9007199254740993 " + std::string(900, '0') + "9007199254740993e-0 0.0000e999999999999";

// Columns count from 1, so the place just after a text of one line is its length plus 1: "0.5 1
// -2" has 8 characters and its missing row count is reported at column 9. It holds only for text
// without line ends.
std::int64_t endColumn(const std::string& oneLine) {
    return static_cast<std::int64_t>(oneLine.size()) + 1;
}

// The smallest positive double, about 4.9e-324. The text 5e-324 rounds to it, while 1e-400 is
// nearer to 0 and reads as 0.
constexpr double denormMin = std::numeric_limits<double>::denorm_min();

const ReadCase readCases[] = {
    // Counts written with a fraction: 40 rows, the column count fails at the point.
    {"FractionalCounts",
     "0 1 1\n40.0 40.0\n1 2 3\n",
     {0, 1, 1},
     40,
     0,
     {},
     Status::Stopped,
     2,
     3,
     "an integer for the column count"},
    {"LettersEndAHeight",
     "0 1 1\n2 2\n12abc 5\n6 7\n",
     {0, 1, 1},
     2,
     2,
     {12, 0, 0, 0},
     Status::Stopped,
     3,
     3,
     "a real number for height row 1, column 2"},
    {"RealOverflowFails",
     "0 1e400 1\n1 1\n5\n",
     {0, 0, 0},
     0,
     0,
     {},
     Status::Stopped,
     1,
     3,
     "a real number for light y"},
    {"EndlessExponentOverflowFails",
     "0 1 7e99999999999999999999999999 1",
     {0, 1, 0},
     0,
     0,
     {},
     Status::Stopped,
     1,
     5,
     "a real number for light z"},
    {"NegativeOverflowFails",
     "0 1 -1.8e308\n1 1\n5\n",
     {0, 1, 0},
     0,
     0,
     {},
     Status::Stopped,
     1,
     5,
     "a real number for light z"},
    {"LargestDoubleReads",
     "1.7976931348623157e308 -1.7976931348623157e308 0 0 0",
     {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 0},
     0,
     0,
     {},
     Status::Complete},
    {"UnderflowGivesNearestDouble",
     "0 1 1\n1 4\n1e-400 -1e-400 5e-324 1e-99999999999999999999\n",
     {0, 1, 1},
     1,
     4,
     {0.0, -0.0, denormMin, 0.0},
     Status::Complete},
    {"LoneSignFails",
     "0 1 1\n- 3\n",
     {0, 1, 1},
     0,
     0,
     {},
     Status::Stopped,
     2,
     1,
     "an integer for the row count"},
    {"SignBeforeSpaceFails",
     "0 + 1",
     {0, 0, 0},
     0,
     0,
     {},
     Status::Stopped,
     1,
     3,
     "a real number for light y"},
    {"PointAsIntegerFails",
     "0 1 1 .5 3",
     {0, 1, 1},
     0,
     0,
     {},
     Status::Stopped,
     1,
     7,
     "an integer for the row count"},
    {"LonePointAsRealFails",
     "0 . 1",
     {0, 0, 0},
     0,
     0,
     {},
     Status::Stopped,
     1,
     3,
     "a real number for light y"},
    {"HexReadsItsLeadingZero",
     "0x1A 1 1 1 1 1",
     {0, 0, 0},
     0,
     0,
     {},
     Status::Stopped,
     1,
     2,
     "a real number for light y"},
    {"HexCountReadsZero",
     "0 1 1 0x10 3",
     {0, 1, 1},
     0,
     0,
     {},
     Status::Stopped,
     1,
     8,
     "an integer for the column count"},
    {"SignsPointsAndExponents",
     "+2 -.5 5.\n1 6\n.25 -0 1E+2 2.5e-1 -3e0 007.50\n",
     {2, -0.5, 5},
     1,
     6,
     {0.25, -0.0, 100, 0.25, -3, 7.5},
     Status::Complete},
    // "1e" with no digit after it reads 1; the next read begins at the 'e' and fails.
    {"ExponentWithoutDigits",
     "0 1 1\n1 3\n1e 2 3\n",
     {0, 1, 1},
     1,
     3,
     {1, 0, 0},
     Status::Stopped,
     3,
     2,
     "a real number for height row 1, column 2"},
    {"ExponentSignWithoutDigits",
     "0 1 1\n1 2\n7E+x 2\n",
     {0, 1, 1},
     1,
     2,
     {7, 0},
     Status::Stopped,
     3,
     2,
     "a real number for height row 1, column 2"},
    {"IntegerRange",
     "0 1 1 +00000000000000000002 -2147483648",
     {0, 1, 1},
     2,
     INT32_MIN,
     {},
     Status::Complete},
    {"IntegerAboveRangeFails",
     "0 1 1 2147483648 1",
     {0, 1, 1},
     0,
     0,
     {},
     Status::Stopped,
     1,
     7,
     "an integer for the row count"},
    {"IntegerBelowRangeFails",
     "0 1 1 1 -2147483649",
     {0, 1, 1},
     1,
     0,
     {},
     Status::Stopped,
     1,
     9,
     "an integer for the column count"},
    {"ManyDigitIntegerFails",
     "0 1 1 3 123456789012345678901234567890",
     {0, 1, 1},
     3,
     0,
     {},
     Status::Stopped,
     1,
     9,
     "an integer for the column count"},
    {"EmptyFile", "", {0, 0, 0}, 0, 0, {}, Status::Stopped, 1, 1, "a real number for light x"},
    {"OnlyTheLight",
     "0.5 1 -2\n",
     {0.5, 1, -2},
     0,
     0,
     {},
     Status::Stopped,
     2,
     1,
     "an integer for the row count"},
    {"OnlyTheLightNoLineEnd",
     "0.5 1 -2",
     {0.5, 1, -2},
     0,
     0,
     {},
     Status::Stopped,
     1,
     9,
     "an integer for the row count"},
    {"EndsInsideHeights",
     "0 1 1\n3 3\n1 2 3\n4",
     {0, 1, 1},
     3,
     3,
     {1, 2, 3, 4, 0, 0, 0, 0, 0},
     Status::Stopped,
     4,
     2,
     "a real number for height row 2, column 2"},
    {"ExtraTextAfterLastHeightIsNeverRead",
     "0 1 1\n1 2\n10 20 30 junk\x01\xff",
     {0, 1, 1},
     1,
     2,
     {10, 20},
     Status::Complete},
    {"ControlByteFails",
     std::string("0 1 1\n1 2\n10\0 20", 15),
     {0, 1, 1},
     1,
     2,
     {10, 0},
     Status::Stopped,
     3,
     3,
     "a real number for height row 1, column 2"},
    {"ZeroCounts", "0 1 1 0 0 99", {0, 1, 1}, 0, 0, {}, Status::Complete},
    {"NegativeCounts", "0 1 1 -3 5 99", {0, 1, 1}, -3, 5, {}, Status::Complete},
    {"RowsButNegativeColumns", "0 1 1 3 -2 99", {0, 1, 1}, 3, -2, {}, Status::Complete},
    // Long numbers round as their exact decimal value does, however many digits they have.
    {"LongMantissaRoundsExactly",
     longNumbers,
     {0.1, 1, 9007199254740994.0},
     0,
     0,
     {},
     Status::Stopped,
     1,
     endColumn(longNumbers),
     "an integer for the row count"},
    {"HalfwayRoundsToEven",
     halfway,
     {9007199254740992.0, 9007199254740992.0, 0},
     0,
     0,
     {},
     Status::Stopped,
     1,
     endColumn(halfway),
     "an integer for the row count"},
};

class ReadRuleTest : public ::testing::TestWithParam<ReadCase> {};

// The order of checks follows the file: light, counts, report, heights. Most use EXPECT, so one
// wrong field does not hide the others.
TEST_P(ReadRuleTest, LeavesTheDefinedState) {
    const ReadCase& c = GetParam();
    test::SampleFolder files;
    Surface s(files.write("case.dat", c.content).c_str());
    // The table holds -0.0 as well as 0.0, as for the height -1e-400, and a plain == does not tell
    // them apart; real numbers are therefore compared through sameDouble.
    EXPECT_PRED2(sameDouble, s.lightInit.x, c.light.x);
    EXPECT_PRED2(sameDouble, s.lightInit.y, c.light.y);
    EXPECT_PRED2(sameDouble, s.lightInit.z, c.light.z);
    EXPECT_EQ(s.rowCount(), c.rows);
    EXPECT_EQ(s.colCount(), c.cols);
    EXPECT_EQ(s.readReport.status, c.status);
    // Position and wording belong to a failed read, so they are compared only for a load that
    // stopped.
    if (c.status == Status::Stopped) {
        EXPECT_EQ(s.readReport.line, c.line);
        EXPECT_EQ(s.readReport.column, c.column);
        EXPECT_EQ(s.readReport.expected, c.expected);
    }
    // Both counts must be positive before there is a grid to index. With 3 rows and -2 columns, or
    // 40 rows and none, the other branch applies.
    if (c.rows > 0 && c.cols > 0) {
        // Guards the table itself: the loops below index c.heights by the counts, and a list that
        // is too short would be read past its end, so this is an ASSERT. The cast makes the
        // product a std::size_t.
        ASSERT_EQ(c.heights.size(), static_cast<std::size_t>(c.rows) * c.cols);
        for (int i = 0; i < c.rows; ++i) {
            for (int j = 0; j < c.cols; ++j) {
                // Heights are listed row by row: in EndsInsideHeights, with 3 columns, row 1,
                // column 0 is index 1 * 3 + 0 = 3, the 4 that was still read; the five after it
                // are 0.
                EXPECT_PRED2(sameDouble, s.heightGrid()[i][j], c.heights[i * c.cols + j])
                    << "height " << i << "," << j;
            }
        }
    } else {
        // A count of 0 or less in either direction: no height, so no grid, not even row references.
        EXPECT_FALSE(s.heightGrid());
    }
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Load, ReadRuleTest, ::testing::ValuesIn(readCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvane
