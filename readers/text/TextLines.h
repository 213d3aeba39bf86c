#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/Error.h"

namespace morvane::readers {

constexpr std::size_t maxFieldLength = 1000;  // far beyond any number a program writes

// A piece of a line as a message quotes it: at most 60 bytes, then "...", escaped as printable()
// escapes what reaches a terminal.
std::string quoted(std::string_view text, bool cut = false);

// One line of a text grid: its fields, each read as a height as soon as it ends. Only the numbers
// are kept (as many as asked for), with the text of the first field that is none, for the message.
// A line may hold more fields than memory holds numbers: its values are then handed on in parts as
// they are read, never held whole.
struct TextLine {
    static constexpr std::size_t none = std::string::npos;
    static constexpr std::size_t quotedLength = 60;

    // The values read and not yet handed on: at most keepValues of them. Once that many are held,
    // `spill` (when set) takes them and they are cleared; without it, the line's later values are
    // only counted.
    std::vector<double> values;
    std::size_t keepValues = 0;
    std::function<void(TextLine&)> spill;
    std::size_t valuesFrom = 0;  // the field of values[0]: those before it were handed on
    std::size_t fields = 0;
    std::size_t bad = none;  // the first field that is no number
    std::string badField;
    bool badOutOfRange = false;  // that field is a number beyond the doubles
    std::size_t numbers = 0;     // fields that hold a number (not empty)
    bool tooLong = false;        // a field was cut short
    std::int64_t number = 0;     // the line's number, from 1
    std::int64_t start = 0;      // where the line starts in the file, to quote it in a message
    // What the line's layout says: its separators, whether its first field is empty, whether its
    // fields count the columns 0, 1, 2, ... (after an empty first one), as a pandas header does
    // (looked at on the first line with fields only: a header is never further down).
    std::size_t commas = 0;
    std::size_t semicolons = 0;
    bool firstEmpty = false;
    bool columnNumbers = true;
    // Groups of characters between blanks, and those that are digits around one comma (1,5).
    std::size_t groups = 0;
    std::size_t decimalGroups = 0;

    // Whether the line's commas can only be decimal commas: in a line or a file of semicolons, or
    // in a line of blank-separated fields that each hold one comma between digits.
    bool decimalCommas(bool semicolonFile) const;
    // Ready for the next line: nothing read, the column numbers possible where `mayHoldColumnNumbers`.
    void clear(bool mayHoldColumnNumbers);
};

// Reads a text file line by line and splits each line into fields: separators are blanks, tabs,
// commas and semicolons, '#' starts a comment that runs to the end of its line, a line end may be
// LF, CR LF or a CR alone (as old Mac programs end lines), and a UTF-8 byte order mark before the
// first line is skipped.
class TextLineScanner {
public:
    explicit TextLineScanner(std::FILE* file) : file_(file) {}

    // The next line (no field for a blank or comment line; an empty one for nothing between two
    // commas); false at the end of the file.
    bool next(TextLine& line);

    std::int64_t offset() const { return offset_; }
    // The line, quoted, for a message: read again from the file, so reading stops there.
    std::string quotedLine(const TextLine& line);
    // The message for a line that holds a field that is no number, or a decimal comma; empty when
    // the line is fine. `where` is "NAME:LINE: ".
    std::string badLineMessage(const std::string& where, const TextLine& line, bool semicolonFile);
    // errno of a failed read, 0 when the file was read to its end.
    int readError() const { return readError_; }

private:
    void splitFields(int c, TextLine& line);
    void endField(TextLine& line);
    bool peekBom();
    // The next byte, or -1 at the end (or a failed read). In the class: every byte goes through it.
    int get() {
        if (pos_ == end_) {
            return refill();
        }
        ++offset_;
        return static_cast<unsigned char>(buffer_[pos_++]);
    }
    int refill();
    // The next byte without taking it, or -1 at the end.
    int peek();
    // Whether `c`, just read, ends its line: LF, or a CR that no LF follows.
    bool endsLine(int c) { return c == '\n' || (c == '\r' && peek() != '\n'); }

    std::FILE* file_;
    std::array<char, 1 << 16> buffer_{};
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::string field_;
    std::int64_t line_ = 0;
    std::int64_t offset_ = 0;
    int readError_ = 0;
    bool firstLine_ = true;  // no line with fields yet: a header may come
};

}  // namespace morvane::readers
