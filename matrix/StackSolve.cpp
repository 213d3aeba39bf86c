/*
 * Solves three linear equations inside the caller's array, whose values are overwritten; row
 * exchanges swap pointers and leave the doubles in place.
 */
#include "matrix/StackSolve.h"

#include <cmath>
#include <utility>

namespace morvane {

namespace {
void elim(double* source, double* target, double f) {
    for (int j = 0; j < 4; ++j) {
        target[j] = target[j] - f * source[j];
    }
}
}  // namespace

Point3 solveOnStack(double (&m)[3][4]) {
    double* r[3] = {m[0], m[1], m[2]};
    // Forward elimination: pivot on column 0, eliminate it, pivot on column 1, eliminate it.
    if (std::fabs(r[1][0]) > std::fabs(r[0][0])) {
        std::swap(r[0], r[1]);
    }
    if (std::fabs(r[2][0]) > std::fabs(r[0][0])) {
        std::swap(r[0], r[2]);
    }
    // Column 0 of 1, -4, 3 has -4 on top by now, giving factors -0.25 and -0.75, none above 1 in
    // magnitude.
    elim(r[0], r[1], r[1][0] / r[0][0]);
    elim(r[0], r[2], r[2][0] / r[0][0]);
    if (std::fabs(r[2][1]) > std::fabs(r[1][1])) {
        std::swap(r[1], r[2]);
    }
    elim(r[1], r[2], r[2][1] / r[1][1]);
    // Back substitution into column 3.
    r[2][3] = r[2][3] / r[2][2];
    // Needs the third unknown, just stored in r[2][3].
    r[1][3] = (r[1][3] - r[1][2] * r[2][3]) / r[1][1];
    r[0][3] = ((r[0][3] - r[0][1] * r[1][3]) - r[0][2] * r[2][3]) / r[0][0];
    return Point3{r[0][3], r[1][3], r[2][3]};
}

}  // namespace morvane
