#include "readers/InputFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numbers/DoubleChars.h"
#include "readers/FileName.h"
#include "readers/text/GridAxis.h"

namespace morvane::readers {

namespace {

bool isNumber(std::string_view field, bool integer) {
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
        field.remove_prefix(1);
    }
    if (field.empty()) {
        return false;
    }
    if (integer) {
        for (const char c : field) {
            if (c < '0' || c > '9') {
                return false;
            }
        }
        return true;
    }
    double value = 0;
    const auto [end, ec] = numbers::doubleFromChars(field.data(), field.data() + field.size(), value);
    return end == field.data() + field.size() && (ec == std::errc() || ec == std::errc::result_out_of_range);
}

struct Line {
    std::vector<std::string_view> fields;
    bool commas = false;      // commas or semicolons
    bool firstEmpty = false;  // a separator before the first field (pandas' index header)
};

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == ';' || c == '\v' || c == '\f';
}

// A line's fields, without its comment; separators are blanks and commas.
Line splitLine(std::string_view line) {
    line = line.substr(0, line.find('#'));
    Line split;
    std::size_t i = 0;
    while (i < line.size()) {
        if (isSeparator(line[i])) {
            const bool comma = line[i] == ',' || line[i] == ';';
            split.firstEmpty = split.firstEmpty || (comma && split.fields.empty());
            split.commas = split.commas || comma;
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && !isSeparator(line[i])) {
            ++i;
        }
        split.fields.push_back(line.substr(start, i - start));
    }
    return split;
}

// The first lines of a text that hold something besides a comment, each ended by LF, CR LF or a
// CR alone; a last line that may be cut short (the text is only the file's head) is left out
// unless `complete`.
std::vector<Line> contentLines(std::string_view text, bool complete, std::size_t wanted) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size() && lines.size() < wanted) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            if (!complete) {
                break;
            }
            end = text.size();
        }
        Line split = splitLine(text.substr(pos, end - pos));
        pos = end + (text.substr(end).starts_with("\r\n") ? 2 : 1);
        if (!split.fields.empty()) {
            lines.push_back(std::move(split));
        }
    }
    return lines;
}

bool allNumbers(const Line& line, bool integer) {
    for (const std::string_view field : line.fields) {
        if (!isNumber(field, integer) && (integer || field != "NA")) {
            return false;
        }
    }
    return true;
}

// Each format and its name in --input-format.
struct NamedFormat {
    InputFormat format;
    const char* name;
};
constexpr NamedFormat namedFormats[] = {
    {InputFormat::Automatic, "auto"}, {InputFormat::SurfaceFile, "dat"}, {InputFormat::MatrixText, "text"},
    {InputFormat::Csv, "csv"},        {InputFormat::Xyz, "xyz"},         {InputFormat::Raster, "raster"},
};

}  // namespace

const char* inputFormatName(InputFormat format) {
    for (const NamedFormat& named : namedFormats) {
        if (named.format == format) {
            return named.name;
        }
    }
    return "auto";
}

std::optional<InputFormat> inputFormatNamed(std::string_view name) {
    for (const NamedFormat& named : namedFormats) {
        if (name == named.name) {
            return named.format;
        }
    }
    return std::nullopt;
}

namespace {

// The format a file's extension names, if any.
std::optional<InputFormat> formatByExtension(std::string_view name) {
    if (endsWithNoCase(name, ".dat")) {
        return InputFormat::SurfaceFile;
    }
    if (endsWithNoCase(name, ".xyz")) {
        return InputFormat::Xyz;
    }
    if (endsWithNoCase(name, ".csv")) {
        return InputFormat::Csv;
    }
    if (endsWithNoCase(name, ".txt")) {
        return InputFormat::MatrixText;
    }
    return std::nullopt;
}

// How many lines of a file's head are looked at for gridded XYZ, and how many it needs.
constexpr std::size_t xyzLines = 200;
constexpr std::size_t xyzLinesNeeded = 4;

// Whether coordinates lie on the regular grid they make, and whether one of them repeats.
bool onRegularGrid(const std::vector<double>& values, bool& repeats) {
    const GridAxis axis = gridAxisOf(values);
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    repeats = repeats || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    return std::all_of(values.begin(), values.end(), [&axis](double v) { return axis.index(v) >= 0; });
}

// Whether a head of lines is gridded XYZ: after an optional header of names, lines of three
// numbers, no two at the same x and y, whose x and y each lie on a regular grid, one of them
// repeating (a row or column of the grid). A matrix of three columns of heights rarely does all.
bool isGriddedXyz(const std::vector<Line>& lines) {
    std::size_t first = 0;
    if (!lines.empty() && lines[0].fields.size() == 3 && !allNumbers(lines[0], false)) {
        bool names = true;
        for (const std::string_view field : lines[0].fields) {
            names = names && !isNumber(field, false);
        }
        first = names ? 1 : 0;
    }
    if (lines.size() < first + xyzLinesNeeded) {
        return false;
    }
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<std::pair<double, double>> pairs;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.fields.size() != 3 || !isNumber(line.fields[0], false) || !isNumber(line.fields[1], false)) {
            return false;
        }
        double x = 0;
        double y = 0;
        numbers::doubleFromChars(line.fields[0].data() + (line.fields[0][0] == '+'),
                                 line.fields[0].data() + line.fields[0].size(), x);
        numbers::doubleFromChars(line.fields[1].data() + (line.fields[1][0] == '+'),
                                 line.fields[1].data() + line.fields[1].size(), y);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return false;
        }
        xs.push_back(x);
        ys.push_back(y);
        pairs.emplace_back(x, y);
    }
    std::sort(pairs.begin(), pairs.end());
    if (std::adjacent_find(pairs.begin(), pairs.end()) != pairs.end()) {
        return false;
    }
    bool repeats = false;
    return onRegularGrid(xs, repeats) && onRegularGrid(ys, repeats) && repeats;
}

// Whether a file's head is text: no control character but the line ends and blanks.
bool isText(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\v' && c != '\f') {
            return false;
        }
    }
    return true;
}

std::string_view withoutBom(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);  // a UTF-8 byte order mark
    }
    return text;
}

// Whether a CSV's first line is pandas' header of column numbers: 0, 1, 2, ... after an empty
// field over the index column, or without one.
bool isColumnNumbers(const Line& line) {
    if (line.fields.size() < 2 || !line.commas) {
        return false;
    }
    for (std::size_t i = 0; i < line.fields.size(); ++i) {
        if (line.fields[i] != std::to_string(i)) {
            return false;
        }
    }
    return true;
}

// The format of a file's head, all of the file when `complete`.
InputFormat formatByContent(std::string_view text, bool complete) {
    text = withoutBom(text);
    if (!isText(text)) {
        return InputFormat::Raster;  // binary
    }
    const std::vector<Line> lines = contentLines(text, complete, 2);
    if (lines.empty()) {
        return InputFormat::Raster;
    }
    if (lines.size() == 2 && !lines[0].commas && !lines[1].commas && lines[0].fields.size() == 3 &&
        lines[1].fields.size() == 2 && allNumbers(lines[0], false) && allNumbers(lines[1], true)) {
        return InputFormat::SurfaceFile;
    }
    if (lines[0].commas && (lines[0].firstEmpty || isColumnNumbers(lines[0]))) {
        return InputFormat::Csv;  // pandas' header: an index column, or the column numbers
    }
    if (allNumbers(lines[0], false)) {
        return InputFormat::MatrixText;
    }
    if (lines[0].commas && lines.size() == 2 && allNumbers(lines[1], false)) {
        return InputFormat::Csv;  // a header, then numbers
    }
    return InputFormat::Raster;
}

}  // namespace

InputFormat chooseInputFormat(InputFormat asked, InputFile& input) {
    if (asked != InputFormat::Automatic) {
        return asked;
    }
    const std::optional<InputFormat> named = formatByExtension(input.name());
    if (named == InputFormat::SurfaceFile || named == InputFormat::Xyz) {
        return *named;
    }
    std::array<char, 4096> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), input.get());
    std::rewind(input.get());
    const std::string_view text = withoutBom(std::string_view(head.data(), got));
    const bool complete = got < head.size();
    if (isText(text) && isGriddedXyz(contentLines(text, complete, xyzLines))) {
        return InputFormat::Xyz;  // whatever its name
    }
    if (named) {
        return *named;
    }
    return formatByContent(text, complete);
}

std::string_view compressedContainer(InputFile& input) {
    std::array<unsigned char, 4> head{};
    std::size_t got = 0;
    if (input.get() != nullptr) {
        std::rewind(input.get());
        got = std::fread(head.data(), 1, head.size(), input.get());
        std::rewind(input.get());
    }
    const std::string_view name = input.name();
    if ((got >= 2 && head[0] == 0x1f && head[1] == 0x8b) || endsWithNoCase(name, ".gz")) {
        return "a gzip file";
    }
    if ((got >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) ||
        endsWithNoCase(name, ".zip")) {
        return "a zip archive";
    }
    return "";
}

bool looksLikeAsciiGrid(InputFile& input) {
    if (input.get() == nullptr) {
        return false;
    }
    std::rewind(input.get());
    std::array<char, 256> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), input.get());
    std::rewind(input.get());
    const std::vector<Line> lines = contentLines(std::string_view(head.data(), got), false, 1);
    if (lines.empty() || lines[0].fields.size() != 2) {
        return false;
    }
    for (const char* word :
         {"ncols", "nrows", "xllcorner", "xllcenter", "yllcorner", "yllcenter", "cellsize"}) {
        const std::string_view field = lines[0].fields[0];
        if (field.size() == std::string_view(word).size() && endsWithNoCase(field, word)) {
            return true;
        }
    }
    return false;
}

}  // namespace morvane::readers
