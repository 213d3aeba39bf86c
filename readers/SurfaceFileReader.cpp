#include "readers/SurfaceFileReader.h"

#include <algorithm>
#include <cstring>

#include "numbers/NumberReader.h"
#include "surface/file/SurfaceFileHeader.h"

namespace morvane::readers {

namespace {

// FILE:LINE:COLUMN, the place where the failed read began.
std::string where(const std::string& name, std::int64_t line, std::int64_t column) {
    return name + ":" + std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace

Error readSurfaceFile(InputFile& input, grid::HeightGrid& grid) {
    grid = grid::HeightGrid{};
    NumberReader reader(input.get(), NumberReader::bulkBufferFor(input.size()));
    auto stopped = [&](const std::string& expected) {
        std::string message = where(input.name(), reader.startLine(), reader.startColumn()) +
                              ": reading stopped: expected " + expected;
        if (reader.systemError() != 0) {
            message += std::string(" (") + std::strerror(reader.systemError()) + ")";
        }
        return Error(message);
    };

    SurfaceFileHeader header;
    if (const std::string expected = readSurfaceFileHeader(reader, header); !expected.empty()) {
        return stopped(expected);
    }
    if (header.tooLarge()) {
        return Error(where(input.name(), header.countLine, header.countColumn) + ": " + tooLargeMessage());
    }
    const std::int32_t cols = header.cols;
    grid.rows = header.rows;
    grid.cols = cols;
    grid.light = header.light;
    if (grid.empty()) {
        return Error{};  // no height to read: the viewer draws nothing, and so does the tool
    }
    // Every height but the last takes at least two bytes of the file, a digit and a separator, so
    // the heights are held in pieces of no more than the file can still hold: a short file asking
    // for a large grid costs no more memory than its size.
    const auto total = static_cast<std::size_t>(std::int64_t{header.rows} * cols);
    while (grid.heights.size() < total) {
        const std::size_t have = grid.heights.size();
        const std::int64_t fit =
            std::max<std::int64_t>(input.size() / 2 + 1 - static_cast<std::int64_t>(have), 1);
        const std::size_t piece = std::min(total - have, static_cast<std::size_t>(fit));
        grid.heights.resize(have + piece);  // not cleared: every height is read over
        const std::size_t got = reader.readReals(grid.heights.data() + have, piece);
        if (got < piece) {
            grid.heights.resize(have + got);
            return stopped(heightExpected(have + got, static_cast<std::size_t>(cols)));
        }
    }
    return Error{};
}

}  // namespace morvane::readers
