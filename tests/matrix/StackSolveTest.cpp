/*
 * Checks that solveOnStack returns exactly what Solver does for three equations in three unknowns,
 * each row holding three coefficients and a right-hand side. Each system goes through
 * expectAsSolver, which takes the Solver's answer as the reference and compares raw bytes.
 * Hand-picked rows steer the elimination into its special paths, then seeded random corners cover
 * ordinary values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "matrix/Solver.h"
#include "matrix/StackSolve.h"

// The file's own namespace: its helpers' names stay apart from those of the files it is compiled with.
namespace morvane::stack_solve_test {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Point3 solveWithSolver(const double (&rows)[3][4]) {
    Solver solver;
    Mat m = solver.createMat();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = rows[r][c];
        }
    }
    // Elimination must come first, since back substitution works on the triangular form; p is read
    // out before the matrix is freed.
    solver.forwardElim(m);
    solver.backSubst(m);
    Point3 p;
    solver.getSolution(m, p);
    solver.freeMat(m);
    return p;
}

// Comparing with == would reject equal NaNs and let 0.0 pass for -0.0; comparing bytes does
// neither.
bool sameBits(Point3 a, Point3 b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expectAsSolver(const double (&rows)[3][4], const char* what) {
    double copy[3][4];
    // solveOnStack gets its own copy, so whatever it does to its argument, the caller's const rows
    // stay as they were.
    std::memcpy(copy, rows, sizeof copy);
    const Point3 expected = solveWithSolver(rows);
    const Point3 got = solveOnStack(copy);
    EXPECT_TRUE(sameBits(got, expected))
        << what << ": (" << got.x << ", " << got.y << ", " << got.z << ") against (" << expected.x << ", "
        << expected.y << ", " << expected.z << ")";
}

// Every exchange path, ties, zero pivots, NaN and infinite entries, signed zeros: the stack solve
// gives the Solver's solution bit for bit, the NaN's and infinities' signs included.
TEST(StackSolve, GivesTheSolversSolutionBitForBit) {
    struct Case {
        const char* what;
        double rows[3][4];
    };
    // In "exchange on column 1", clearing column 0 leaves 0.5 - 0.5 * 1 = 0 in row 1 but 3 - 0.25
    // * 1 = 2.75 in row 2, which forces the swap.
    const Case cases[] = {
        {"identity", {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}},
        {"no exchange, rounding in the last place", {{2, 1, 1, 1}, {1, 3, 2, 1}, {1, 0, 0, 1}}},
        {"two exchanges on column 0", {{1, 1, 1, 1}, {2, 1, 3, 1}, {4, 2, 1, 1}}},
        {"exchange on column 1", {{4, 1, 0, 1}, {2, 0.5, 1, 1}, {1, 3, 1, 1}}},
        {"a tie is not exchanged", {{2, 1, 0, 1}, {-2, 0, 1, 1}, {1, 1, 1, 1}}},
        {"singular: a corner at the origin", {{0, 0, 0, 1}, {10, 5, 0, 1}, {0, 5, 10, 1}}},
        {"column 1 all zero", {{-30, 0, 10, 1}, {30, 0, 10, 1}, {-30, 0, -50, 1}}},
        {"NaN in column 0", {{nan, 1, 2, 1}, {1, 2, 3, 1}, {3, 1, 2, 1}}},
        {"infinite entries", {{inf, 1, 2, 1}, {1, -inf, 3, 1}, {3, 1, 2, 1}}},
        {"signed zeros", {{-0.0, 1, 2, 1}, {0.0, -0.0, 3, 1}, {1, 1, -0.0, 1}}},
        {"a flat plane through the origin", {{-30, 0, 10, 1}, {30, 0, 10, 1}, {-30, 0, -50, 1}}},
    };
    for (const Case& c : cases) {
        expectAsSolver(c.rows, c.what);
    }
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> coordinate(-3000, 3000);
    for (int n = 0; n < 20000; ++n) {
        double rows[3][4];
        for (auto& row : rows) {
            row[0] = coordinate(random);
            // The test is on n, not the row, so all three corners share the height 1200 and column
            // 1 is a multiple of column 3.
            row[1] = n % 7 == 0 ? 1200.0 : coordinate(random);  // a level triangle now and then
            row[2] = coordinate(random);
            row[3] = 1.0;
        }
        expectAsSolver(rows, "random corners");
    }
}

}  // namespace
}  // namespace morvane::stack_solve_test
