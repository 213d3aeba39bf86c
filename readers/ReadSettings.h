#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "grid/GridReduction.h"

namespace morvane::readers {

// What every reader is told besides its file.
struct ReadSettings {
    std::optional<grid::GridLimit> maxGrid;  // reduce to at most this many rows and columns
    std::optional<int> band;                 // the raster band, counted from 1 (default 1)
    std::ostream* err = nullptr;             // where a progress line goes
    bool showProgress = false;               // standard error is a terminal
    // When given, gets every file the reader opened besides the input (a raster's companions).
    std::vector<std::string>* companions = nullptr;
};

}  // namespace morvane::readers
