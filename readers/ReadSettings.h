#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "grid/reduction/GridReduction.h"
#include "readers/InputFormat.h"
#include "readers/ReadProgress.h"

namespace morvane::readers {

// What every reader is told besides its file.
struct ReadSettings {
    std::optional<grid::GridLimit> maxGrid;  // reduce to at most this many rows and columns
    std::optional<int> band;                 // the raster band, counted from 1 (default 1)
    std::ostream* err = nullptr;             // where the notes go
    // Told how far a long read has come, for the run's progress line; empty when none is shown.
    ProgressCallback progress = {};
    // When given, gets the files a raster is read from: the input and its companions (.prj, ...).
    std::vector<std::string>* companions = nullptr;
    // A compressed container (gzip, zip) is opened, as a raster, its unpacked size bounded.
    bool unpack = false;
    // Rasters are read by a helper process, shut in and under limits (see RasterSandbox.h); the
    // command always asks for it, and only a program that runs runRasterChild first can.
    bool rasterInChild = false;
    // When given, gets the format the input is read as, as readInput chose it.
    InputFormat* format = nullptr;
    // The raster's companions were checked already, as they are held open (the helper does so
    // before it is shut in): the raster reader does not list its folder again.
    bool companionsChecked = false;
};

}  // namespace morvane::readers
