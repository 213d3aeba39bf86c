#include "readers/MatrixTextReader.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "grid/GridReduction.h"
#include "readers/Progress.h"

namespace morvane::readers {

namespace {

constexpr std::size_t maxFieldLength = 1000;  // far beyond any number a program writes

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A field as a height: empty, nan and the infinities are void (NaN); false when it is no number.
bool parseField(std::string_view field, double& value) {
    if (field.empty()) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    const char* first = field.data();
    const char* last = field.data() + field.size();
    if (*first == '+') {
        ++first;  // from_chars takes no plus sign
        if (first != last && (*first == '+' || *first == '-')) {
            return false;
        }
    }
    const auto [end, ec] = std::from_chars(first, last, value);
    if (end != last) {
        return false;
    }
    if (ec == std::errc::result_out_of_range) {
        // Too large is no height; too small is the nearest double, as the surface file reads it.
        const double v = std::strtod(std::string(first, last).c_str(), nullptr);
        if (std::isinf(v)) {
            return false;
        }
        value = v;
        return true;
    }
    if (ec != std::errc()) {
        return false;
    }
    if (!std::isfinite(value)) {
        value = std::numeric_limits<double>::quiet_NaN();
    }
    return true;
}

// One line's fields, each read as a height as soon as it ends: only the numbers are kept, and the
// text of the first field that is none, for the message.
struct Line {
    std::vector<double> values;
    std::size_t fields = 0;
    static constexpr std::size_t none = std::string::npos;
    std::size_t bad = none;  // the first field that is no number
    std::string badField;
    std::size_t numbers = 0;  // fields that hold a number (not empty)
    bool tooLong = false;     // a field was cut short
    std::int64_t number = 0;  // the line's number, from 1
    bool keepValues = true;   // false when only the fields are counted
};

// Reads a text file line by line and splits each line into fields.
class LineScanner {
public:
    explicit LineScanner(std::FILE* file) : file_(file) {}

    // The next line (no field for a blank or comment line; an empty one for nothing between two
    // commas); false at the end of the file.
    bool next(Line& line) {
        line.values.clear();
        line.fields = 0;
        line.bad = Line::none;
        line.badField.clear();
        line.numbers = 0;
        line.tooLong = false;
        int c = get();
        if (c < 0) {
            return false;
        }
        if (line_ == 0 && c == 0xEF && peekBom()) {
            c = get();  // the byte order mark some programs put before UTF-8 text is no field
        }
        line.number = ++line_;
        field_.clear();
        bool inField = false;
        bool afterComma = false;  // a comma was the last separator, so a field is due
        bool comment = false;
        for (; c >= 0 && c != '\n'; c = get()) {
            if (comment) {
                continue;
            }
            if (c == '#') {
                comment = true;
            } else if (c == ',') {
                if (inField || afterComma || line.fields == 0) {
                    endField(line);  // a field, or nothing between two commas or before the first
                    inField = false;
                }
                afterComma = true;
            } else if (isBlank(c)) {
                if (inField) {
                    endField(line);
                    inField = false;
                    afterComma = false;
                }
            } else {
                if (field_.size() < maxFieldLength) {
                    field_ += static_cast<char>(c);
                } else {
                    line.tooLong = true;
                }
                inField = true;
            }
        }
        if (inField || afterComma) {
            endField(line);  // the last field; a comma that ends the line leaves an empty one
        }
        return true;
    }

    std::int64_t offset() const { return offset_; }
    // errno of a failed read, 0 when the file was read to its end.
    int readError() const { return readError_; }

private:
    // The field read so far, as a height of the line, or as its first field that is no number.
    void endField(Line& line) {
        double value = 0;
        if (!parseField(field_, value)) {
            if (line.bad == Line::none) {
                line.bad = line.fields;
                line.badField = field_;
            }
            value = 0;
        } else if (!field_.empty()) {
            ++line.numbers;
        }
        if (line.keepValues) {
            line.values.push_back(value);
        }
        ++line.fields;
        field_.clear();
    }

    // After a first byte 0xEF: whether the next two complete a UTF-8 byte order mark, which they
    // then skip.
    bool peekBom() {
        if (end_ - pos_ >= 2 && static_cast<unsigned char>(buffer_[pos_]) == 0xBB &&
            static_cast<unsigned char>(buffer_[pos_ + 1]) == 0xBF) {
            pos_ += 2;
            offset_ += 2;
            return true;
        }
        return false;
    }

    int get() {
        if (pos_ == end_) {
            errno = 0;
            end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
            pos_ = 0;
            if (end_ == 0) {
                if (readError_ == 0 && std::ferror(file_) != 0) {
                    readError_ = errno != 0 ? errno : EIO;
                }
                return -1;
            }
        }
        ++offset_;
        return static_cast<unsigned char>(buffer_[pos_++]);
    }

    std::FILE* file_;
    std::array<char, 1 << 16> buffer_{};
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::string field_;
    std::int64_t line_ = 0;
    std::int64_t offset_ = 0;
    int readError_ = 0;
};

// One pass over the file: every row of heights, in order, goes to `row`.
// `expectedCols`, when known, is room kept for a row from the start.
Error scan(InputFile& input, bool csv, const std::function<void(const std::vector<double>&)>& row,
           const std::function<void(std::int64_t)>& progress, std::int64_t expectedCols, std::int64_t& cols) {
    LineScanner scanner(input.get());
    Line line;
    // The first pass only counts; the second keeps the numbers, with room for a row at once.
    line.keepValues = expectedCols > 0;
    line.values.reserve(static_cast<std::size_t>(expectedCols));
    std::int64_t rows = 0;
    std::int64_t rowsLine = 0;  // the line of the first row, for the message on ragged rows
    bool headerDue = csv;       // a CSV's first line of fields may be a header
    cols = 0;
    while (scanner.next(line)) {
        progress(scanner.offset());
        if (line.fields == 0) {
            continue;  // blank or comment only
        }
        const std::string where = input.name() + ":" + std::to_string(line.number) + ": ";
        if (line.tooLong) {
            return Error(where + "a value longer than " + std::to_string(maxFieldLength) + " characters");
        }
        const bool header = headerDue && line.bad != Line::none && line.numbers == 0;
        headerDue = false;
        if (header) {
            continue;  // names, not heights: only a first line without any number is taken so
        }
        if (line.bad != Line::none) {
            return Error(where + "'" + line.badField + "' is not a number (value " +
                         std::to_string(line.bad + 1) + ")");
        }
        if (rows == 0) {
            cols = static_cast<std::int64_t>(line.fields);
            rowsLine = line.number;
        } else if (static_cast<std::int64_t>(line.fields) != cols) {
            return Error(where + "a row of " + std::to_string(line.fields) + " values, but the row on line " +
                         std::to_string(rowsLine) + " has " + std::to_string(cols) +
                         " (every row must have as many)");
        }
        row(line.values);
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
        input, csv, [&rows](const std::vector<double>&) { ++rows; },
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
        [&](const std::vector<double>& values) {
            if (taken < rows && static_cast<std::int64_t>(values.size()) == cols) {
                averager.addRow(values.data());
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
    averager.finish(grid);
    grid.sourceRows = rows;
    grid.sourceCols = cols;
    return Error{};
}

}  // namespace morvane::readers
