#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "memory/FreshPages.h"
#include "numbers/NumberReader.h"
#include "surface/Surface.h"
#include "surface/file/SurfaceFileHeader.h"

namespace morvane {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The size of the file, or -1 where it cannot be told; it only sizes the read buffer. A name the
// path type cannot convert (one in a Windows code page, say) throws there, and is simply not told.
std::int64_t fileBytes(const char* fileName) {
    try {
        std::error_code unknown;
        const auto bytes = std::filesystem::file_size(fileName, unknown);
        return unknown ? -1 : static_cast<std::int64_t>(bytes);
    } catch (...) {
        return -1;
    }
}

// A grid of rows x cols heights, its rows left unwritten for the reader; false, and no grid, when
// memory runs out. A count of 0 or less holds no height, so nothing is allocated at all: not even
// the row references, which nothing would read.
bool allocateHeights(Grid<double>& heights, int rows, int cols) {
    if (rows <= 0 || cols <= 0) {
        return true;
    }
    try {
        heights = std::make_unique<std::unique_ptr<double[]>[]>(rows);
        for (int i = 0; i < rows; ++i) {
            heights[i].reset(newRow<double>(static_cast<std::size_t>(cols), RowContents::Unwritten));
            if (!heights[i]) {
                throw std::bad_alloc();
            }
        }
    } catch (const std::bad_alloc&) {
        heights.reset();
        return false;
    }
    return true;
}

// The heights from the `got`th on, which the file did not supply, as 0.
void clearUnread(Grid<double>& heights, std::size_t got, std::size_t wanted, std::size_t across) {
    for (std::size_t k = got; k < wanted; k += across - k % across) {
        std::fill(heights[k / across].get() + k % across, heights[k / across].get() + across, 0.0);
    }
}
}  // namespace

bool Surface::load(const char* fileName) {
    // Binary mode: line ends of any kind are white space, and columns count the bytes of the file.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "rb"));
    if (!file) {
        readReport = ReadReport{};
        readReport.status = ReadReport::Status::NotOpened;
        readReport.systemError = errno;
        return false;
    }
    readReport = ReadReport{};
    std::unique_ptr<NumberReader> readerMemory;
    try {
        readerMemory =
            std::make_unique<NumberReader>(file.get(), NumberReader::bulkBufferFor(fileBytes(fileName)));
    } catch (const std::bad_alloc&) {
        // Not even the read buffer: nothing is read, and the Surface stays empty.
        readReport.status = ReadReport::Status::TooLarge;
        return true;
    }
    NumberReader& reader = *readerMemory;
    // The first failed read is reported; every read after it fails too and changes nothing, so
    // the steps below run on as they would, on the fields read so far.
    auto stop = [&](std::string expected) {
        if (readReport.status != ReadReport::Status::Stopped) {
            readReport.status = ReadReport::Status::Stopped;
            readReport.line = reader.startLine();
            readReport.column = reader.startColumn();
            readReport.systemError = reader.systemError();
            readReport.expected = std::move(expected);
        }
    };

    // A field the file does not supply keeps the value it starts with, 0: the light components and
    // the counts as members, and the heights, which are cleared from the first one not read.
    SurfaceFileHeader header{lightInit, rows, cols};
    if (std::string expected = readSurfaceFileHeader(reader, header); !expected.empty()) {
        stop(std::move(expected));
    }
    lightInit = header.light;
    rows = header.rows;
    cols = header.cols;

    // Counts beyond the bound, or grids that cannot be allocated, leave the Surface empty: no grid,
    // no rows, no columns. No partial grid is kept, and no height is read.
    auto tooLarge = [&] {
        heights.reset();
        rows = 0;
        cols = 0;
        readReport = ReadReport{};
        readReport.status = ReadReport::Status::TooLarge;
        readReport.line = header.countLine;
        readReport.column = header.countColumn;
        return true;
    };
    if (header.tooLarge() || !allocateHeights(heights, rows, cols)) {
        return tooLarge();
    }
    if (heights) {
        const auto across = static_cast<std::size_t>(cols);
        const std::size_t wanted = static_cast<std::size_t>(rows) * across;
        const std::size_t got = reader.readReals(heights.get(), static_cast<std::size_t>(rows), across);
        if (got < wanted) {
            stop(heightExpected(got, across));
            clearUnread(heights, got, wanted, across);
        }
    }
    if (readReport.status == ReadReport::Status::NotRead) {
        readReport.status = ReadReport::Status::Complete;
    }
    return true;
}

}  // namespace morvane
