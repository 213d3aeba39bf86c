#pragma once

#include "geometry/Point3.h"
#include "matrix/Mat.h"

namespace morvane {

// Gaussian elimination with partial pivoting, fixed at three equations. Stateless: a client
// makes one as a local per solve and calls createMat, forwardElim, backSubst, getSolution, freeMat.
// The definition of every facet normal (Surface::planeNormal solves with it): solveOnStack
// (matrix/StackSolve.h), which the frame's many solves use, must give its solution bit for bit.
class Solver {
public:
    Mat createMat();
    void freeMat(Mat& m);
    void forwardElim(Mat& m);
    void backSubst(Mat& m);
    void getSolution(const Mat& m, Point3& p);
};

// m[t][j] -= f * m[s][j] for all four columns.
void elim(Mat& m, int s, int t, double f);
// Brings the largest magnitude in column c to the pivot position (columns 0 and 1 only).
void pivot(Mat& m, int c);
void swapRows(Mat& m, int i, int j);
// On a false condition writes "\n  <message>" and a line end to standard output, then throws message.
void check(bool condition, const char* message);

}  // namespace morvane
