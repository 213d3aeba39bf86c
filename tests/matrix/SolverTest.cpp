/*
 * Pins down the Gaussian elimination of Solver and the helpers pivot, elim, swapRows and check:
 * exact results, row order and the response to bad indices. solve() takes a table of systems
 * through the whole chain from createMat to freeMat, while MatTest calls the helpers directly on a
 * small numbered matrix. Both recognise rows by their pointers, because an exchange swaps pointers
 * and moves no cells. Errors arrive as a line on stdout plus a thrown const char*, so stdout is
 * captured before the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "matrix/Solver.h"
#include "tests/support/Equality.h"

namespace morvane {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using test::sameDouble;

struct Solve {
    Point3 solution;
    int order[3];  // which input row stands at each position after elimination
};

Solve solve(const double (&rows)[3][4]) {
    Solver solver;
    Mat m = solver.createMat();
    const double* original[3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = rows[r][c];
        }
        // Remembered before elimination, since afterwards the cells may have changed and only the
        // address still tells which input row this was.
        original[r] = m[r];
    }
    solver.forwardElim(m);
    solver.backSubst(m);
    Solve result{};
    solver.getSolution(m, result.solution);
    // Has to run before freeMat, after which m no longer leads to its rows.
    for (int pos = 0; pos < 3; ++pos) {
        for (int r = 0; r < 3; ++r) {
            if (m[pos] == original[r]) {
                result.order[pos] = r;
            }
        }
    }
    solver.freeMat(m);
    return result;
}

struct SolveCase {
    const char* name;
    // One equation per row, with the right side in the fourth column: {2, 1, 0, 1} means 2x + y =
    // 1.
    double rows[3][4];
    Point3 expected;
    // For example {0, 2, 1} in ExchangeInColumnOneAvoidsZeroPivot: taking half of row 0 from row 1
    // leaves 0.5 - 0.5 = 0 in column 1, while row 2 keeps 3 - 0.25 = 2.75 there and moves up.
    int order[3];
};
void PrintTo(const SolveCase& c, std::ostream* os) {
    *os << c.name;
}

// Expected values are the exact doubles of this elimination order, identical on every target.
const SolveCase solveCases[] = {
    {"Identity", {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}, {1, 1, 1}, {0, 1, 2}},
    {"NoExchangeRoundsInLastPlace",
     {{2, 1, 1, 1}, {1, 3, 2, 1}, {1, 0, 0, 1}},
     {1, 2.0000000000000004, -3.0000000000000004},
     {0, 1, 2}},
    {"TwoExchangesInColumnZero",
     {{1, 1, 1, 1}, {2, 1, 3, 1}, {4, 2, 1, 1}},
     {-0x1.9999999999999p-2, 0x1.3333333333333p+0, 0x1.999999999999ap-3},
     {2, 0, 1}},
    {"ExchangeInColumnOneAvoidsZeroPivot",
     {{4, 1, 0, 1}, {2, 0.5, 1, 1}, {1, 3, 1, 1}},
     {0x1.d1745d1745d17p-3, 0x1.745d1745d1746p-4, 0.5},
     {0, 2, 1}},
    {"TieIsNotExchanged", {{2, 1, 0, 1}, {-2, 0, 1, 1}, {1, 1, 1, 1}}, {-1, 3, -1}, {0, 1, 2}},
    {"SingularZeroRow", {{0, 0, 0, 1}, {10, 5, 0, 1}, {0, 5, 10, 1}}, {nan, -inf, inf}, {1, 2, 0}},
    {"SingularZeroOverZeroFactor",
     {{-30, 0, 10, 1}, {30, 0, 10, 1}, {-30, 0, -50, 1}},
     {nan, nan, nan},
     {0, 1, 2}},
};

class SolveTest : public ::testing::TestWithParam<SolveCase> {};

TEST_P(SolveTest, GivesExactSolutionAndRowOrder) {
    const SolveCase& c = GetParam();
    ::testing::internal::CaptureStdout();
    Solve s = solve(c.rows);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "a zero pivot is not reported";
    // Two cases expect NaN, which == does not find equal to itself, so the values are compared
    // through sameDouble.
    EXPECT_PRED2(sameDouble, s.solution.x, c.expected.x);
    EXPECT_PRED2(sameDouble, s.solution.y, c.expected.y);
    EXPECT_PRED2(sameDouble, s.solution.z, c.expected.z);
    EXPECT_EQ(s.order[0], c.order[0]);
    EXPECT_EQ(s.order[1], c.order[1]);
    EXPECT_EQ(s.order[2], c.order[2]);
}

INSTANTIATE_TEST_SUITE_P(Solver, SolveTest, ::testing::ValuesIn(solveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Cell (r, c) starts as r * 4 + c, so the values 0 to 11 all differ and show where a cell came
// from. The starting row pointers are kept for comparison.
class MatTest : public ::testing::Test {
protected:
    void SetUp() override {
        m = solver.createMat();
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                m[r][c] = r * 4 + c;
            }
            row[r] = m[r];
        }
    }
    // Exchanges only permute the three pointers, so freeing m afterwards still reaches all the
    // rows.
    void TearDown() override { solver.freeMat(m); }

    void fillColumn(int c, double a, double b, double d) {
        m[0][c] = a;
        m[1][c] = b;
        m[2][c] = d;
    }
    // Compares the row pointers only; a changed cell goes unnoticed here.
    bool unchanged() const { return m[0] == row[0] && m[1] == row[1] && m[2] == row[2]; }

    Solver solver;
    Mat m;
    const double* row[3];
};

TEST_F(MatTest, NanInColumnZeroNeverExchanges) {
    // Ordered comparisons with NaN are false, so a NaN below cannot beat the 1, and in the second
    // half neither 5 nor -7 can beat the NaN on top.
    fillColumn(0, 1, nan, nan);
    pivot(m, 0);
    EXPECT_TRUE(unchanged());
    fillColumn(0, nan, 5, -7);
    pivot(m, 0);
    EXPECT_TRUE(unchanged());
}

TEST_F(MatTest, PivotOnColumnZeroBringsLargestMagnitudeUpEarlierRowWinningTie) {
    // -3 beats 1 by magnitude; the 3 in row 2 only equals it, so a single exchange of rows 0 and 1
    // remains.
    fillColumn(0, 1, -3, 3);
    pivot(m, 0);
    EXPECT_EQ(m[0], row[1]);
    EXPECT_EQ(m[1], row[0]);
    EXPECT_EQ(m[2], row[2]);
}

TEST_F(MatTest, PivotOnColumnsTwoAndThreeChangesNothing) {
    // The 9 at the bottom would win a search that started from row 0. Column 2 has no row below
    // its diagonal, and column 3 is the right side, accepted as an index but never pivoted on.
    fillColumn(2, 0, 1, 9);
    fillColumn(3, 0, 1, 9);
    pivot(m, 2);
    pivot(m, 3);
    EXPECT_TRUE(unchanged());
}

TEST_F(MatTest, ElimUpdatesAllFourColumnsOfTargetOnly) {
    elim(m, 0, 2, 2.0);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(m[0][c], c);
        EXPECT_EQ(m[1][c], 4 + c);
        // Row 2 goes from 8 9 10 11 to 8 7 6 5, as twice row 0 (0 1 2 3) is taken off.
        EXPECT_EQ(m[2][c], (8 + c) - 2.0 * c);
    }
}

TEST_F(MatTest, SwapRowsExchangesPointersNotContents) {
    swapRows(m, 0, 2);
    EXPECT_EQ(m[0], row[2]);
    EXPECT_EQ(m[2], row[0]);
    EXPECT_EQ(m[0][0], 8);
}

struct BadIndexCase {
    const char* name;
    void (*call)(Mat&);
    const char* message;
};
void PrintTo(const BadIndexCase& c, std::ostream* os) {
    *os << c.name;
}

const BadIndexCase badIndexCases[] = {
    {"PivotColumnMinusOne", [](Mat& m) { pivot(m, -1); }, "col index error in pivot(...)"},
    {"PivotColumnFour", [](Mat& m) { pivot(m, 4); }, "col index error in pivot(...)"},
    {"ElimSourceThree", [](Mat& m) { elim(m, 3, 1, 1.0); }, "row index error in elim(...)"},
    {"ElimSourceMinusOne", [](Mat& m) { elim(m, -1, 1, 1.0); }, "row index error in elim(...)"},
    {"ElimTargetThree", [](Mat& m) { elim(m, 0, 3, 1.0); }, "row index error in elim(...)"},
    {"ElimTargetMinusOne", [](Mat& m) { elim(m, 0, -1, 1.0); }, "row index error in elim(...)"},
    {"SwapFirstThree", [](Mat& m) { swapRows(m, 3, 0); }, "row index error in swapRows"},
    {"SwapFirstMinusOne", [](Mat& m) { swapRows(m, -1, 0); }, "row index error in swapRows"},
    {"SwapSecondThree", [](Mat& m) { swapRows(m, 0, 3); }, "row index error in swapRows"},
    {"SwapSecondMinusOne", [](Mat& m) { swapRows(m, 0, -1); }, "row index error in swapRows"},
};

// WithParamInterface adds the parameter alone; TestWithParam would bring a second ::testing::Test
// base next to the one in MatTest.
class BadIndexTest : public MatTest, public ::testing::WithParamInterface<BadIndexCase> {};

TEST_P(BadIndexTest, PrintsMessageThrowsItAndLeavesMatrixAlone) {
    const BadIndexCase& c = GetParam();
    double before[3][4];
    for (int r = 0; r < 3; ++r) {
        std::memcpy(before[r], m[r], sizeof before[r]);
    }
    ::testing::internal::CaptureStdout();
    const char* thrown = nullptr;
    try {
        c.call(m);
    } catch (const char* message) {
        thrown = message;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("\n  ") + c.message + "\n");
    ASSERT_NE(thrown, nullptr);
    EXPECT_STREQ(thrown, c.message);
    EXPECT_TRUE(unchanged());
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(std::memcmp(before[r], m[r], sizeof before[r]), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Solver, BadIndexTest, ::testing::ValuesIn(badIndexCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Check, TrueConditionIsSilent) {
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(check(true, "never"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(Check, ThrowsTheMessagePointerItself) {
    static const char message[] = "some message";
    ::testing::internal::CaptureStdout();
    try {
        check(false, message);
        ADD_FAILURE() << "no exception";
    } catch (const char* thrown) {
        // Compares addresses, not text: an equal copy of the message would fail.
        EXPECT_EQ(thrown, message);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n  some message\n");
}

}  // namespace
}  // namespace morvane
