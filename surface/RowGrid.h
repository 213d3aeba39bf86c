#pragma once

#include <cstdint>
#include <memory>

namespace morvane {

// A two-dimensional grid: an array of row references, each row allocated by itself.
template <class T>
using Grid = std::unique_ptr<std::unique_ptr<T[]>[]>;

// A grid seen from outside its owner: its rows can be read, not written, and it converts to false
// while there is no grid.
template <class T>
class GridView {
public:
    explicit GridView(const Grid<T>& grid) : grid(grid) {}
    explicit operator bool() const { return grid != nullptr; }
    const T* operator[](std::int64_t row) const { return grid[row].get(); }

private:
    const Grid<T>& grid;
};

}  // namespace morvane
