/*
 * Reads the light and the grid counts one field at a time, stopping at the first failure, and
 * words what a load reports.
 */
#include "surface/file/SurfaceFileHeader.h"

#include "numbers/NumberReader.h"
#include "surface/Surface.h"

namespace morvane {

bool SurfaceFileHeader::tooLarge() const {
    const std::int64_t points = std::int64_t{rows} * cols;
    // Either count alone above the bound is refused, even beside a 0; the sign tests keep two
    // negative counts, whose product is positive, from passing as a large grid.
    return rows > Surface::maxGridPoints || cols > Surface::maxGridPoints ||
           (rows > 0 && cols > 0 && points > Surface::maxGridPoints);
}

std::string readSurfaceFileHeader(NumberReader& reader, SurfaceFileHeader& header) {
    if (!reader.readReal(header.light.x)) {
        return "a real number for light x";
    }
    if (!reader.readReal(header.light.y)) {
        return "a real number for light y";
    }
    if (!reader.readReal(header.light.z)) {
        return "a real number for light z";
    }
    const bool rowsRead = reader.readInt(header.rows);
    // Taken before the column count is read, since the reader's start position moves with each
    // read.
    header.countLine = reader.startLine();
    header.countColumn = reader.startColumn();
    if (!rowsRead) {
        return "an integer for the row count";
    }
    if (!reader.readInt(header.cols)) {
        return "an integer for the column count";
    }
    return {};
}

std::string heightExpected(std::size_t index, std::size_t cols) {
    // cols must not be 0; index 20 with 7 columns gives row 20 / 7 + 1 = 3, column 20 % 7 + 1 = 7.
    return "a real number for height row " + std::to_string(index / cols + 1) + ", column " +
           std::to_string(index % cols + 1);
}

std::string tooLargeMessage() {
    return "the grid is too large: at most " + std::to_string(Surface::maxGridPoints) +
           " points (rows x columns)";
}

}  // namespace morvane
