#include "readers/SurfaceFileReader.h"

#include <algorithm>
#include <cstring>

#include "numbers/NumberReader.h"
#include "surface/Surface.h"

namespace morvane::readers {

namespace {

// FILE:LINE:COLUMN, the place where the failed read began.
std::string where(const std::string& name, std::int64_t line, std::int64_t column) {
    return name + ":" + std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace

bool readSurfaceFile(InputFile& input, grid::HeightGrid& grid, std::string& error) {
    grid = grid::HeightGrid{};
    NumberReader reader(input.get(), NumberReader::bulkBufferFor(input.size()));
    auto stopped = [&](const std::string& expected) {
        error = where(input.name(), reader.startLine(), reader.startColumn()) +
                ": reading stopped: expected " + expected;
        if (reader.systemError() != 0) {
            error += std::string(" (") + std::strerror(reader.systemError()) + ")";
        }
        return false;
    };

    Point3 light;
    if (!reader.readReal(light.x)) {
        return stopped("a real number for light x");
    }
    if (!reader.readReal(light.y)) {
        return stopped("a real number for light y");
    }
    if (!reader.readReal(light.z)) {
        return stopped("a real number for light z");
    }
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    if (!reader.readInt(rows)) {
        return stopped("an integer for the row count");
    }
    const std::int64_t countLine = reader.startLine();
    const std::int64_t countColumn = reader.startColumn();
    if (!reader.readInt(cols)) {
        return stopped("an integer for the column count");
    }
    const std::int64_t points = std::int64_t{rows} * cols;
    if (rows > Surface::maxGridPoints || cols > Surface::maxGridPoints ||
        (rows > 0 && cols > 0 && points > Surface::maxGridPoints)) {
        error = where(input.name(), countLine, countColumn) + ": the grid is too large: at most " +
                std::to_string(Surface::maxGridPoints) + " points (rows x columns)";
        return false;
    }
    grid.rows = rows;
    grid.cols = cols;
    grid.light = light;
    if (grid.empty()) {
        return true;  // no height to read: the viewer draws nothing, and so does the tool
    }
    // Every height but the last takes at least two bytes of the file, a digit and a separator, so
    // the heights are held in pieces of no more than the file can still hold: a short file asking
    // for a large grid costs no more memory than its size.
    const auto total = static_cast<std::size_t>(points);
    while (grid.heights.size() < total) {
        const std::size_t have = grid.heights.size();
        const std::int64_t fit =
            std::max<std::int64_t>(input.size() / 2 + 1 - static_cast<std::int64_t>(have), 1);
        const std::size_t piece = std::min(total - have, static_cast<std::size_t>(fit));
        grid.heights.resize(have + piece);  // not cleared: every height is read over
        const std::size_t got = reader.readReals(grid.heights.data() + have, piece);
        if (got < piece) {
            grid.heights.resize(have + got);
            const auto at = static_cast<std::int64_t>(have + got);
            // Rows and columns are counted from 1 for the user, like the line and column.
            return stopped("a real number for height row " + std::to_string(at / cols + 1) + ", column " +
                           std::to_string(at % cols + 1));
        }
    }
    return true;
}

}  // namespace morvane::readers
