#pragma once

#include <cmath>
#include <utility>

#include "geometry/Point3.h"

namespace morvane {

// The Solver's elimination on a 3x4 matrix held on the stack, for the frame's many solves: the same
// pivoting, the same eliminations and the same back substitution in the same order of operations,
// so every solution is bit for bit the Solver's (the definition, matrix/Solver.h), without its
// allocations or index checks. Inline,
// so that a caller's constant column (the plane's 1s) folds away, and what the Solver computes and
// never reads again (column 0 below the first pivot, column 1 below the second) is left out: it
// cannot change the solution. The exchanges stay jumps: on a grid they are mostly foreseen, and
// the work after them then starts at once instead of waiting for the comparison.
[[gnu::always_inline]] inline Point3 solveOnStack(const double (&m)[3][4]) {
    const double* r0 = m[0];
    const double* r1 = m[1];
    const double* r2 = m[2];
    // Pivot on column 0: strict comparisons, so a tie or a NaN never exchanges.
    if (std::fabs(r1[0]) > std::fabs(r0[0])) {
        std::swap(r0, r1);
    }
    if (std::fabs(r2[0]) > std::fabs(r0[0])) {
        std::swap(r0, r2);
    }
    // Eliminate column 0 from rows 1 and 2: target[j] - f * source[j].
    const double f1 = r1[0] / r0[0];
    const double f2 = r2[0] / r0[0];
    double a1 = r1[1] - f1 * r0[1];
    double a2 = r1[2] - f1 * r0[2];
    double a3 = r1[3] - f1 * r0[3];
    double b1 = r2[1] - f2 * r0[1];
    double b2 = r2[2] - f2 * r0[2];
    double b3 = r2[3] - f2 * r0[3];
    // Pivot on column 1.
    if (std::fabs(b1) > std::fabs(a1)) {
        std::swap(a1, b1);
        std::swap(a2, b2);
        std::swap(a3, b3);
    }
    // Eliminate column 1 from row 2, then substitute back into column 3.
    const double g = b1 / a1;
    const double c2 = b2 - g * a2;
    const double c3 = b3 - g * a3;
    const double z = c3 / c2;
    const double y = (a3 - a2 * z) / a1;
    const double x = ((r0[3] - r0[1] * y) - r0[2] * z) / r0[0];
    return Point3{x, y, z};
}

}  // namespace morvane
