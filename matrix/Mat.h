#pragma once

#include <memory>

namespace morvane {

// The 3x4 augmented matrix of one solve: three separately allocated rows of four doubles
// (three coefficients and the right-hand side). A row exchange swaps row pointers only.
struct Mat {
    std::unique_ptr<std::unique_ptr<double[]>[]> row;

    double* operator[](int r) const { return row[r].get(); }
};

}  // namespace morvane
