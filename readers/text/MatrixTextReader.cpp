#include "readers/text/MatrixTextReader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "grid/reduction/GridReduction.h"
#include "readers/ReadProgress.h"
#include "readers/text/TextLines.h"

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

// What a pass learns of the file's layout: the columns of a row, the line of the first row, and
// whether the first field of every row is an index column (an empty header field over it).
struct Layout {
    std::int64_t cols = 0;
    std::int64_t firstRowLine = 0;
    std::size_t skipped = 0;
};

// One pass over the file, the line read into `line` (set up by the caller to hold the values or
// only count them): every row of heights, in order, goes to `row` once its line is checked.
Error scan(InputFile& input, bool csv, TextLine& line, const std::function<void(const TextLine&)>& row,
           const std::function<void(std::int64_t)>& progress, Layout& layout) {
    TextLineScanner scanner(input.get());
    std::int64_t rows = 0;
    bool headerDue = csv;        // a CSV's first line of fields may be a header
    bool semicolonFile = false;  // a row had semicolons: commas are then decimal commas
    layout = Layout{};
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
            layout.skipped = line.firstEmpty ? 1 : 0;
            continue;  // names or column numbers, not heights
        }
        semicolonFile = semicolonFile || line.semicolons > 0;
        if (std::string message = scanner.badLineMessage(where, line, semicolonFile); !message.empty()) {
            return Error(std::move(message));
        }
        const std::size_t fields = line.fields - std::min(layout.skipped, line.fields);
        if (rows == 0) {
            layout.cols = static_cast<std::int64_t>(fields);
            layout.firstRowLine = line.number;
        } else if (static_cast<std::int64_t>(fields) != layout.cols) {
            return Error(where + "a row of " + std::to_string(fields) + " values, but the row on line " +
                         std::to_string(layout.firstRowLine) + " has " + std::to_string(layout.cols) +
                         " (every row must have as many)");
        }
        if (fields == 0) {
            return Error(where + "no value beside the index column");
        }
        row(line);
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

// The first pass: the file checked, its rows counted and its layout learnt; no value is held.
Error countRows(InputFile& input, bool csv, ReadProgress& progress, std::int64_t& rows, Layout& layout) {
    rows = 0;
    TextLine line;
    return scan(
        input, csv, line, [&rows](const TextLine&) { ++rows; },
        [&progress](std::int64_t offset) { progress.update(static_cast<double>(offset)); }, layout);
}

// The heights of the second pass into the averager, as they are read: a row whole when it is held
// whole, else in parts, so that a line of any length holds at most a part of it. Takes no more
// rows and columns than the first pass counted, whatever the file holds now.
class RowFeed {
public:
    // A row held whole up to this many values; a longer one goes in parts of as many.
    static constexpr std::size_t partValues = std::size_t{1} << 16;

    RowFeed(std::int64_t rows, const Layout& layout, grid::BlockAverager& averager)
        : rows_(rows), layout_(layout), averager_(averager) {}

    std::size_t valuesToHold() const {
        return std::min(static_cast<std::size_t>(layout_.cols) + layout_.skipped, partValues);
    }
    // Values of a line from its field `from`; those of the lines before the first row (a header)
    // and of the index column are not heights.
    void take(const double* values, std::size_t count, std::size_t from, std::int64_t lineNumber) {
        if (lineNumber < layout_.firstRowLine || taken_ >= rows_) {
            return;
        }
        const std::size_t skip = from < layout_.skipped ? std::min(layout_.skipped - from, count) : 0;
        const std::int64_t n = std::min(static_cast<std::int64_t>(count - skip), layout_.cols - fed_);
        if (n <= 0) {
            return;
        }
        if (fed_ == 0 && n == layout_.cols) {
            averager_.addRow(values + skip);
        } else {
            averager_.addRowPart(values + skip, n);
        }
        fed_ += n;
    }
    // The end of a row's line: its values not handed on yet.
    void endRow(const TextLine& line) {
        take(line.values.data(), line.values.size(), line.valuesFrom, line.number);
        fed_ = 0;
        ++taken_;
    }
    std::int64_t taken() const { return taken_; }

private:
    std::int64_t rows_;
    Layout layout_;
    grid::BlockAverager& averager_;
    std::int64_t taken_ = 0;  // rows whose line has ended
    std::int64_t fed_ = 0;    // columns of the current row taken so far
};

// The second pass: the heights into the averager, as many rows and columns as the first pass
// counted, or the file changed in between.
Error takeRows(InputFile& input, bool csv, ReadProgress& progress, std::int64_t rows, const Layout& layout,
               grid::BlockAverager& averager) {
    std::rewind(input.get());
    RowFeed feed(rows, layout, averager);
    TextLine line;
    line.keepValues = feed.valuesToHold();
    line.values.reserve(line.keepValues);
    line.spill = [&feed](TextLine& l) {
        feed.take(l.values.data(), l.values.size(), l.valuesFrom, l.number);
    };
    Layout again;
    const double half = static_cast<double>(input.size());
    const Error error = scan(
        input, csv, line, [&feed](const TextLine& l) { feed.endRow(l); },
        [&](std::int64_t offset) { progress.update(half + static_cast<double>(offset)); }, again);
    if (error || feed.taken() != rows || again.cols != layout.cols || again.skipped != layout.skipped ||
        again.firstRowLine != layout.firstRowLine) {
        return Error(input.name() + ": the file changed while it was read");
    }
    return Error{};
}

}  // namespace

Error readMatrixText(InputFile& input, bool csv, const ReadSettings& settings, grid::HeightGrid& grid) {
    grid = grid::HeightGrid{};
    ReadProgress progress(settings.progress, "reading " + input.name(),
                          2 * static_cast<double>(input.size()));
    std::int64_t rows = 0;
    Layout layout;
    if (const Error error = countRows(input, csv, progress, rows, layout)) {
        return error;
    }
    const std::int64_t cols = layout.cols;
    grid::BlockAverager averager(rows, cols, grid::reductionFor(rows, cols, settings.maxGrid));
    if (const Error error = takeRows(input, csv, progress, rows, layout, averager)) {
        return error;
    }
    averager.finishWithSource(grid);
    return Error{};
}

}  // namespace morvane::readers
