#pragma once

#include "geometry/Point3.h"

namespace morvane {

// The Solver's elimination on a 3x4 matrix held on the stack, for the frame's many solves: the same
// pivoting, the same eliminations and the same back substitution in the same order of operations,
// so every solution is bit for bit the Solver's, without its allocations or index checks (the
// indices here are constants). The rows of m are exchanged through pointers and left reduced.
Point3 solveOnStack(double (&m)[3][4]);

}  // namespace morvane
