#pragma once

#include <memory>

namespace morvane {

// A two-dimensional grid: an array of row references, each row allocated by itself.
template <class T>
using Grid = std::unique_ptr<std::unique_ptr<T[]>[]>;

}  // namespace morvane
