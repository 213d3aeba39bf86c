#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "geometry/Point3.h"

namespace morvane {

class NumberReader;

// The fields of a surface data file before its heights, as the viewer and morvane-render both read
// them: the light vector, then the grid's row and column counts.
struct SurfaceFileHeader {
    Point3 light;
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    // Where the row count began (1-based line, column in bytes): where a grid too large is reported.
    std::int64_t countLine = 0;
    std::int64_t countColumn = 0;

    // Counts that ask for more grid points than a Surface holds (Surface::maxGridPoints). A count
    // of 0 or less holds no height, whatever the other one says.
    bool tooLarge() const;
};

// Reads the five fields in order into header. Returns what the first read that failed wanted ("a
// real number for light x", ..., "an integer for the column count"), the reader then failed where
// that read began; empty when all five were read. A field not read keeps the value header held.
std::string readSurfaceFileHeader(NumberReader& reader, SurfaceFileHeader& header);

// What the read of height number `index` (from 0, row after row of cols) wanted, its row and column
// counted from 1 like the line and column where reading stopped: "a real number for height row 3,
// column 7".
std::string heightExpected(std::size_t index, std::size_t cols);

// Why counts that are tooLarge() are refused.
std::string tooLargeMessage();

}  // namespace morvane
