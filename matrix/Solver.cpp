#include "matrix/Solver.h"

#include <cmath>
#include <iostream>
#include <new>

namespace morvane {

namespace {
constexpr const char* allocFailure = "memory alloc failure in createMat()";
}  // namespace

void check(bool condition, const char* message) {
    if (condition) {
        return;
    }
    std::cout << "\n  " << message << std::endl;
    throw message;
}

Mat Solver::createMat() {
    // Each allocation is checked right after it is made. Rows made before a failing one are owned
    // by the Mat under construction and go with it as the exception leaves.
    Mat m;
    m.row.reset(new (std::nothrow) std::unique_ptr<double[]>[3]);
    check(m.row != nullptr, allocFailure);
    for (int r = 0; r < 3; ++r) {
        m.row[r].reset(new (std::nothrow) double[4]);
        check(m.row[r] != nullptr, allocFailure);
    }
    return m;
}

void Solver::freeMat(Mat& m) {
    for (int r = 0; r < 3; ++r) {
        m.row[r].reset();
    }
    m.row.reset();
}

void Solver::forwardElim(Mat& m) {
    pivot(m, 0);
    elim(m, 0, 1, m[1][0] / m[0][0]);
    elim(m, 0, 2, m[2][0] / m[0][0]);
    pivot(m, 1);
    elim(m, 1, 2, m[2][1] / m[1][1]);
}

void Solver::backSubst(Mat& m) {
    m[2][3] = m[2][3] / m[2][2];
    m[1][3] = (m[1][3] - m[1][2] * m[2][3]) / m[1][1];
    m[0][3] = ((m[0][3] - m[0][1] * m[1][3]) - m[0][2] * m[2][3]) / m[0][0];
}

void Solver::getSolution(const Mat& m, Point3& p) {
    p.x = m[0][3];
    p.y = m[1][3];
    p.z = m[2][3];
}

void elim(Mat& m, int s, int t, double f) {
    check(0 <= s && s <= 2, "row index error in elim(...)");
    check(0 <= t && t <= 2, "row index error in elim(...)");
    for (int j = 0; j < 4; ++j) {
        m[t][j] = m[t][j] - f * m[s][j];
    }
}

void pivot(Mat& m, int c) {
    // The bound is the four columns, not the three rows; only columns 0 and 1 ever exchange.
    check(0 <= c && c <= 3, "col index error in pivot(...)");
    // Strict comparisons: a tie or a NaN never exchanges.
    if (c == 0) {
        if (std::fabs(m[1][0]) > std::fabs(m[0][0])) {
            swapRows(m, 0, 1);
        }
        if (std::fabs(m[2][0]) > std::fabs(m[0][0])) {
            swapRows(m, 0, 2);
        }
    } else if (c == 1) {
        if (std::fabs(m[2][1]) > std::fabs(m[1][1])) {
            swapRows(m, 1, 2);
        }
    }
}

void swapRows(Mat& m, int i, int j) {
    check(0 <= i && i <= 2, "row index error in swapRows");
    check(0 <= j && j <= 2, "row index error in swapRows");
    m.row[i].swap(m.row[j]);
}

}  // namespace morvane
