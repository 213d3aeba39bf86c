#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "geometry/Point3.h"

namespace morvane::render {

// An allocator whose elements made without a value are left as the memory was: the readers write
// every height they keep, so a grid of them is not cleared first, and its memory is first touched
// where the heights are written, on several cores when they are read so (a 1000 x 1000 grid is 8 MB
// of fresh memory: about 5 ms to clear on one core on this kind of machine).
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A grid of heights as one of the readers gives it, before the model is built from it.
struct HeightGrid {
    using Heights = std::vector<double, UnclearedAllocator<double>>;

    // As the input states them; a count of 0 or less leaves the grid without heights.
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    // Row by row, rows x cols of them when both counts are above 0.
    Heights heights;
    // The light vector the input carries; inputs without one leave it empty.
    std::optional<Point3> light;
    // The size of the grid in the input, before any reduction.
    std::int64_t sourceRows = 0;
    std::int64_t sourceCols = 0;
    // The blocks of source cells averaged into one cell; 1 x 1 when the grid was not reduced.
    std::int64_t rowFactor = 1;
    std::int64_t colFactor = 1;

    bool empty() const { return rows <= 0 || cols <= 0; }
    double& at(std::int64_t row, std::int64_t col) {
        return heights[static_cast<std::size_t>(row * cols + col)];
    }
    double at(std::int64_t row, std::int64_t col) const {
        return heights[static_cast<std::size_t>(row * cols + col)];
    }
};

}  // namespace morvane::render
