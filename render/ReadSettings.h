#pragma once

#include <iosfwd>
#include <optional>

#include "render/Options.h"

namespace morvane::render {

// What every reader is told besides its file.
struct ReadSettings {
    std::optional<GridLimit> maxGrid;  // reduce to at most this many rows and columns
    int band = 1;                      // the raster band, counted from 1
    std::ostream* err = nullptr;       // where a progress line goes
    bool showProgress = false;         // standard error is a terminal
};

}  // namespace morvane::render
