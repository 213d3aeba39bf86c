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

// The reader of an opened file, or none where not even its read buffer can be had.
std::unique_ptr<NumberReader> readerOf(std::FILE* file, const char* fileName) {
    try {
        return std::make_unique<NumberReader>(file, NumberReader::bulkBufferFor(fileBytes(fileName)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The first failed read is reported; every read after it fails too and changes nothing, so the
// steps of the load run on as they would, on the fields read so far.
void noteStop(ReadReport& report, const NumberReader& reader, std::string expected) {
    if (report.status != ReadReport::Status::Stopped) {
        report.status = ReadReport::Status::Stopped;
        report.line = reader.startLine();
        report.column = reader.startColumn();
        report.systemError = reader.systemError();
        report.expected = std::move(expected);
    }
}

// Makes the grid rows x cols heights, none written yet, letting the one it held go first; false
// where memory runs out.
bool allocateHeights(Grid<double>& heights, int rows, int cols) {
    try {
        heights = std::make_unique<std::unique_ptr<double[]>[]>(rows);
        for (int i = 0; i < rows; ++i) {
            heights[i].reset(newRow<double>(static_cast<std::size_t>(cols), RowContents::Unwritten));
            if (!heights[i]) {
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Reads the rows x cols heights in order. A height the file does not supply is 0, as is every one
// after it: the heights are cleared from the first one not read.
void readHeights(NumberReader& reader, Grid<double>& heights, int rows, int cols, ReadReport& report) {
    const auto across = static_cast<std::size_t>(cols);
    const std::size_t wanted = static_cast<std::size_t>(rows) * across;
    const std::size_t got = reader.readReals(heights.get(), static_cast<std::size_t>(rows), across);
    if (got < wanted) {
        noteStop(report, reader, heightExpected(got, across));
        for (std::size_t k = got; k < wanted; k += across - k % across) {
            std::fill(heights[k / across].get() + k % across, heights[k / across].get() + across, 0.0);
        }
    }
}

// What counts beyond the bound, or a grid that cannot be allocated, report: where the row count
// began.
ReadReport tooLargeReport(const SurfaceFileHeader& header) {
    ReadReport report;
    report.status = ReadReport::Status::TooLarge;
    report.line = header.countLine;
    report.column = header.countColumn;
    return report;
}

}  // namespace

bool Surface::load(const char* fileName) {
    // Binary mode: line ends of any kind are white space, and columns count the bytes of the file.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "rb"));
    readReport = ReadReport{};
    if (!file) {
        readReport.status = ReadReport::Status::NotOpened;
        readReport.systemError = errno;
        return false;
    }
    const std::unique_ptr<NumberReader> reader = readerOf(file.get(), fileName);
    if (!reader) {
        // Not even the read buffer: nothing is read, and the Surface stays empty.
        readReport.status = ReadReport::Status::TooLarge;
        return true;
    }

    // A field the file does not supply keeps the value it starts with, 0: the light components and
    // the counts as members, and the heights, which are cleared from the first one not read.
    SurfaceFileHeader header{lightInit, rows, cols};
    if (std::string expected = readSurfaceFileHeader(*reader, header); !expected.empty()) {
        noteStop(readReport, *reader, std::move(expected));
    }
    lightInit = header.light;
    rows = header.rows;
    cols = header.cols;

    // Counts beyond the bound, or grids that cannot be allocated, leave the Surface empty: no grid,
    // no rows, no columns. No partial grid is kept, and no height is read. A count of 0 or less
    // holds no height, so nothing is allocated at all: not even the row references, which nothing
    // would read.
    if (header.tooLarge() || (rows > 0 && cols > 0 && !allocateHeights(heights, rows, cols))) {
        heights.reset();
        rows = 0;
        cols = 0;
        readReport = tooLargeReport(header);
        return true;
    }
    if (heights) {
        readHeights(*reader, heights, rows, cols, readReport);
    }
    if (readReport.status == ReadReport::Status::NotRead) {
        readReport.status = ReadReport::Status::Complete;
    }
    return true;
}

}  // namespace morvane
