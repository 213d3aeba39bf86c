#include "readers/text/TextLines.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "errors/Printable.h"
#include "numbers/DoubleChars.h"

namespace morvane::readers {

namespace {

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// What each byte is to the line scanner: one look-up for the bytes of a number.
enum class Kind : unsigned char { Other, Blank, Comma, Semicolon, Comment };
constexpr std::array<Kind, 256> kinds = [] {
    std::array<Kind, 256> table{};
    for (const char c : {' ', '\t', '\r', '\v', '\f'}) {
        table[static_cast<unsigned char>(c)] = Kind::Blank;
    }
    table[','] = Kind::Comma;
    table[';'] = Kind::Semicolon;
    table['#'] = Kind::Comment;
    return table;
}();

enum class Parsed { Height, NotNumber, OutOfRange };

// A field as a height: empty, nan, NA (R's mark of a missing value) and the infinities are void
// (NaN); a number too large for a double is out of range.
Parsed parseHeight(std::string_view field, double& value) {
    if (field.empty() || field == "NA") {
        value = std::numeric_limits<double>::quiet_NaN();
        return Parsed::Height;
    }
    const char* first = field.data();
    const char* last = field.data() + field.size();
    if (*first == '+') {
        ++first;  // from_chars takes no plus sign
        if (first != last && (*first == '+' || *first == '-')) {
            return Parsed::NotNumber;
        }
    }
    const auto [end, ec] = numbers::doubleFromChars(first, last, value);
    if (end != last) {
        return Parsed::NotNumber;
    }
    if (ec == std::errc::result_out_of_range) {
        // Too large is no height; too small is the nearest double, as the surface file reads it.
        const double v = std::strtod(std::string(first, last).c_str(), nullptr);
        if (std::isinf(v)) {
            return Parsed::OutOfRange;
        }
        value = v;
        return Parsed::Height;
    }
    if (ec != std::errc()) {
        return Parsed::NotNumber;
    }
    if (!std::isfinite(value)) {
        value = std::numeric_limits<double>::quiet_NaN();
    }
    return Parsed::Height;
}

}  // namespace

std::string quoted(std::string_view text, bool cut) {
    if (text.size() > TextLine::quotedLength) {
        text = text.substr(0, TextLine::quotedLength);
        cut = true;
    }
    return "'" + printable(text) + (cut ? "...'" : "'");
}

bool TextLine::decimalCommas(bool semicolonFile) const {
    if (commas == 0) {
        return false;
    }
    return semicolons > 0 || semicolonFile || (groups >= 2 && decimalGroups == groups);
}

void TextLine::clear(bool mayHoldColumnNumbers) {
    values.clear();
    valuesFrom = 0;
    fields = 0;
    bad = none;
    badField.clear();
    badOutOfRange = false;
    numbers = 0;
    tooLong = false;
    commas = 0;
    semicolons = 0;
    firstEmpty = false;
    columnNumbers = mayHoldColumnNumbers;
    groups = 0;
    decimalGroups = 0;
}

bool TextLineScanner::next(TextLine& line) {
    line.clear(firstLine_);
    int c = get();
    if (c < 0) {
        return false;
    }
    if (line_ == 0 && c == 0xEF && peekBom()) {
        c = get();  // the byte order mark some programs put before UTF-8 text is no field
    }
    line.number = ++line_;
    line.start = offset_ - 1;
    field_.clear();
    splitFields(c, line);
    firstLine_ = firstLine_ && line.fields == 0;
    return true;
}

// The line's fields from its first byte `c` to its end, and what its separators say of its layout.
void TextLineScanner::splitFields(int c, TextLine& line) {
    // The group of characters between blanks being read (locals, kept in registers while the
    // field's characters are stored): its commas, those between digits.
    std::size_t groupCommas = 0;
    std::size_t groupDecimalCommas = 0;
    bool inGroup = false;
    bool commaAfterDigit = false;  // the last character was a comma after a digit
    std::size_t commas = 0;
    std::size_t semicolons = 0;
    const auto endGroup = [&] {
        if (inGroup) {
            ++line.groups;
            line.decimalGroups += groupCommas == 1 && groupDecimalCommas == 1 ? 1 : 0;
            groupCommas = 0;
            groupDecimalCommas = 0;
            inGroup = false;
        }
    };
    bool inField = false;
    bool afterComma = false;  // a comma or semicolon was the last separator, so a field is due
    for (; c >= 0 && !endsLine(c); c = get()) {
        const Kind kind = kinds[static_cast<std::size_t>(c)];
        if (kind == Kind::Other) {
            if (!inField) {
                // A field starts: after a comma that followed a digit, a digit makes 1,5.
                groupDecimalCommas += commaAfterDigit && isDigit(c) ? 1 : 0;
                commaAfterDigit = false;
                inField = true;
                inGroup = true;
            }
            if (field_.size() < maxFieldLength) {
                field_ += static_cast<char>(c);
            } else {
                line.tooLong = true;
            }
        } else if (kind == Kind::Blank) {
            endGroup();
            commaAfterDigit = false;
            if (inField) {
                endField(line);
                inField = false;
                afterComma = false;
            }
        } else if (kind == Kind::Comment) {
            while (c >= 0 && !endsLine(c)) {
                c = get();  // to the line's end
            }
            break;
        } else {
            const bool comma = kind == Kind::Comma;
            ++(comma ? commas : semicolons);
            const bool afterDigit = comma && inField && isDigit(static_cast<unsigned char>(field_.back()));
            if (inField || afterComma || line.fields == 0) {
                endField(line);  // a field, or nothing between two commas or before the first
                inField = false;
            }
            afterComma = true;
            groupCommas += comma ? 1 : 0;
            inGroup = true;
            commaAfterDigit = afterDigit;
        }
    }
    endGroup();
    line.commas = commas;
    line.semicolons = semicolons;
    if (inField || afterComma) {
        endField(line);  // the last field; a comma that ends the line leaves an empty one
    }
}

std::string TextLineScanner::quotedLine(const TextLine& line) {
    std::string text(TextLine::quotedLength + 1, '\0');
    std::size_t got = 0;
    if (std::fseek(file_, static_cast<long>(line.start), SEEK_SET) == 0) {
        got = std::fread(text.data(), 1, text.size(), file_);
    }
    pos_ = end_ = 0;  // the buffer no longer follows the file
    text.resize(got);
    bool cut = true;
    for (const char end : {'\n', '\r', '#'}) {
        if (const std::size_t at = text.find(end); at != std::string::npos) {
            text.resize(at);
            cut = false;
        }
    }
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    cut = cut && text.size() > TextLine::quotedLength;
    return quoted(text.substr(0, TextLine::quotedLength), cut);
}

// The field read so far, as a height of the line, or as its first field that is no number.
void TextLineScanner::endField(TextLine& line) {
    double value = 0;
    if (line.fields == 0 && field_.empty()) {
        line.firstEmpty = true;
    } else if (line.columnNumbers) {
        // The column numbers 0, 1, 2, ... counted after an empty first field.
        const std::size_t column = line.fields - (line.firstEmpty ? 1 : 0);
        const std::string expected = std::to_string(column);
        line.columnNumbers = field_ == expected;
    }
    if (const Parsed parsed = parseHeight(field_, value); parsed != Parsed::Height) {
        if (line.bad == TextLine::none) {
            line.bad = line.fields;
            line.badField = field_;
            line.badOutOfRange = parsed == Parsed::OutOfRange;
        }
        value = 0;
    } else if (!field_.empty() && field_ != "NA") {
        ++line.numbers;
    }
    if (line.values.size() < line.keepValues) {
        line.values.push_back(value);
        if (line.values.size() == line.keepValues && line.spill) {
            line.spill(line);
            line.valuesFrom += line.values.size();
            line.values.clear();
        }
    }
    ++line.fields;
    field_.clear();
}

// After a first byte 0xEF: whether the next two complete a UTF-8 byte order mark, which they
// then skip.
bool TextLineScanner::peekBom() {
    if (end_ - pos_ >= 2 && static_cast<unsigned char>(buffer_[pos_]) == 0xBB &&
        static_cast<unsigned char>(buffer_[pos_ + 1]) == 0xBF) {
        pos_ += 2;
        offset_ += 2;
        return true;
    }
    return false;
}

int TextLineScanner::peek() {
    if (pos_ < end_) {
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    const int c = refill();
    if (c >= 0) {
        --pos_;  // the byte stays to be read
        --offset_;
    }
    return c;
}

int TextLineScanner::refill() {
    errno = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    pos_ = 0;
    if (end_ == 0) {
        if (readError_ == 0 && std::ferror(file_) != 0) {
            readError_ = errno != 0 ? errno : EIO;
        }
        return -1;
    }
    ++offset_;
    return static_cast<unsigned char>(buffer_[pos_++]);
}

std::string TextLineScanner::badLineMessage(const std::string& where, const TextLine& line,
                                            bool semicolonFile) {
    if (line.tooLong) {
        return where + "a value longer than " + std::to_string(maxFieldLength) + " characters";
    }
    if (line.decimalCommas(semicolonFile)) {
        return where + quotedLine(line) +
               ": a decimal comma; write numbers with a decimal point (1.5, not 1,5)";
    }
    if (line.bad != TextLine::none) {
        return where + quoted(line.badField) +
               (line.badOutOfRange ? " is out of range: beyond the largest double, 1.8e308 (value "
                                   : " is not a number (value ") +
               std::to_string(line.bad + 1) + ")";
    }
    return "";
}

}  // namespace morvane::readers
