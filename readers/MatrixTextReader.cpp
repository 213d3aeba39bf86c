#include "readers/MatrixTextReader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "grid/GridReduction.h"
#include "readers/Progress.h"
#include "readers/TextLines.h"

namespace morvane::readers {

namespace {

// Whether a CSV's first line of fields is a header: names without any number, or the column
// numbers 0, 1, 2, ... that pandas writes for a grid without names (after an empty field over its
// index column).
bool isHeader(const TextLine& line) {
    const bool names = line.bad != TextLine::none && line.numbers == 0;
    const std::size_t columns = line.fields - (line.firstEmpty ? 1 : 0);
    const bool columnNumbers = line.columnNumbers && columns >= 2 && line.bad == TextLine::none;
    return names || columnNumbers;
}

// One pass over the file: every row of heights, in order, goes to `row`.
// `expectedCols`, when known, is room kept for a row from the start.
Error scan(InputFile& input, bool csv, const std::function<void(const double*, std::size_t)>& row,
           const std::function<void(std::int64_t)>& progress, std::int64_t expectedCols, std::int64_t& cols) {
    TextLineScanner scanner(input.get());
    TextLine line;
    // The first pass only counts; the second keeps the numbers, with room for a row at once.
    line.keepValues = expectedCols > 0;
    line.values.reserve(static_cast<std::size_t>(expectedCols + 1));
    std::int64_t rows = 0;
    std::int64_t rowsLine = 0;   // the line of the first row, for the message on ragged rows
    bool headerDue = csv;        // a CSV's first line of fields may be a header
    std::size_t skipped = 0;     // 1 when the first column is an index (an empty header field over it)
    bool semicolonFile = false;  // a row had semicolons: commas are then decimal commas
    cols = 0;
    while (scanner.next(line)) {
        progress(scanner.offset());
        if (line.fields == 0) {
            continue;  // blank or comment only
        }
        const std::string where = input.name() + ":" + std::to_string(line.number) + ": ";
        if (line.tooLong) {
            return Error(scanner.badLineMessage(where, line, semicolonFile));
        }
        const bool header = headerDue && isHeader(line);
        headerDue = false;
        if (header) {
            skipped = line.firstEmpty ? 1 : 0;
            continue;  // names or column numbers, not heights
        }
        semicolonFile = semicolonFile || line.semicolons > 0;
        if (std::string message = scanner.badLineMessage(where, line, semicolonFile); !message.empty()) {
            return Error(std::move(message));
        }
        const std::size_t fields = line.fields - std::min(skipped, line.fields);
        if (rows == 0) {
            cols = static_cast<std::int64_t>(fields);
            rowsLine = line.number;
        } else if (static_cast<std::int64_t>(fields) != cols) {
            return Error(where + "a row of " + std::to_string(fields) + " values, but the row on line " +
                         std::to_string(rowsLine) + " has " + std::to_string(cols) +
                         " (every row must have as many)");
        }
        if (fields == 0) {
            return Error(where + "no value beside the index column");
        }
        row(line.values.data() + std::min(skipped, line.values.size()),
            line.values.size() - std::min(skipped, line.values.size()));
        ++rows;
    }
    if (scanner.readError() != 0) {
        return Error("cannot read '" + input.name() + "': " + std::strerror(scanner.readError()));
    }
    if (rows == 0) {
        return Error(input.name() + ": no row of numbers");
    }
    return Error{};
}

// The first pass: the file checked, and its rows and columns counted.
Error countRows(InputFile& input, bool csv, Progress& progress, std::int64_t& rows, std::int64_t& cols) {
    rows = 0;
    return scan(
        input, csv, [&rows](const double*, std::size_t) { ++rows; },
        [&progress](std::int64_t offset) { progress.update(static_cast<double>(offset)); }, 0, cols);
}

// The second pass: the heights into the averager, as many rows and columns as the first pass
// counted, or the file changed in between.
Error takeRows(InputFile& input, bool csv, Progress& progress, std::int64_t rows, std::int64_t cols,
               grid::BlockAverager& averager) {
    std::rewind(input.get());
    std::int64_t taken = 0;
    std::int64_t colsAgain = 0;
    const double half = static_cast<double>(input.size());
    const Error error = scan(
        input, csv,
        [&](const double* values, std::size_t count) {
            if (taken < rows && static_cast<std::int64_t>(count) == cols) {
                averager.addRow(values);
            }
            ++taken;
        },
        [&](std::int64_t offset) { progress.update(half + static_cast<double>(offset)); }, cols, colsAgain);
    if (error || taken != rows || colsAgain != cols) {
        return Error(input.name() + ": the file changed while it was read");
    }
    return Error{};
}

}  // namespace

Error readMatrixText(InputFile& input, bool csv, const ReadSettings& settings, grid::HeightGrid& grid) {
    grid = grid::HeightGrid{};
    Progress progress(*settings.err, settings.showProgress, "reading " + input.name(),
                      2 * static_cast<double>(input.size()));
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    if (const Error error = countRows(input, csv, progress, rows, cols)) {
        return error;
    }
    grid::BlockAverager averager(rows, cols, grid::reductionFor(rows, cols, settings.maxGrid));
    if (const Error error = takeRows(input, csv, progress, rows, cols, averager)) {
        return error;
    }
    averager.finishWithSource(grid);
    return Error{};
}

}  // namespace morvane::readers
