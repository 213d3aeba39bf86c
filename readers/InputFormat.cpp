#include "readers/InputFormat.h"

#include <array>
#include <charconv>
#include <string_view>
#include <vector>

#include "readers/FileName.h"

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
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return end == field.data() + field.size() && (ec == std::errc() || ec == std::errc::result_out_of_range);
}

struct Line {
    std::vector<std::string_view> fields;
    bool commas = false;
};

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '\v' || c == '\f';
}

// A line's fields, without its comment; separators are blanks and commas.
Line splitLine(std::string_view line) {
    line = line.substr(0, line.find('#'));
    Line split;
    std::size_t i = 0;
    while (i < line.size()) {
        if (isSeparator(line[i])) {
            split.commas = split.commas || line[i] == ',';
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

// The first lines of a text that hold something besides a comment; a last line that may be cut
// short (the text is only the file's head) is left out unless `complete`.
std::vector<Line> contentLines(std::string_view text, bool complete, std::size_t wanted) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size() && lines.size() < wanted) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            if (!complete) {
                break;
            }
            end = text.size();
        }
        Line split = splitLine(text.substr(pos, end - pos));
        pos = end + 1;
        if (!split.fields.empty()) {
            lines.push_back(std::move(split));
        }
    }
    return lines;
}

bool allNumbers(const Line& line, bool integer) {
    for (const std::string_view field : line.fields) {
        if (!isNumber(field, integer)) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* inputFormatName(InputFormat format) {
    switch (format) {
        case InputFormat::Automatic:
            return "auto";
        case InputFormat::SurfaceFile:
            return "dat";
        case InputFormat::MatrixText:
            return "text";
        case InputFormat::Csv:
            return "csv";
        case InputFormat::Raster:
            return "raster";
    }
    return "auto";
}

std::optional<InputFormat> inputFormatNamed(std::string_view name) {
    for (const InputFormat format : {InputFormat::Automatic, InputFormat::SurfaceFile,
                                     InputFormat::MatrixText, InputFormat::Csv, InputFormat::Raster}) {
        if (name == inputFormatName(format)) {
            return format;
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
    if (endsWithNoCase(name, ".csv")) {
        return InputFormat::Csv;
    }
    if (endsWithNoCase(name, ".txt")) {
        return InputFormat::MatrixText;
    }
    return std::nullopt;
}

// The format of a file's head, all of the file when `complete`.
InputFormat formatByContent(std::string_view text, bool complete) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);  // a UTF-8 byte order mark
    }
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\v' && c != '\f') {
            return InputFormat::Raster;  // binary
        }
    }
    const std::vector<Line> lines = contentLines(text, complete, 2);
    if (lines.empty()) {
        return InputFormat::Raster;
    }
    if (lines.size() == 2 && !lines[0].commas && !lines[1].commas && lines[0].fields.size() == 3 &&
        lines[1].fields.size() == 2 && allNumbers(lines[0], false) && allNumbers(lines[1], true)) {
        return InputFormat::SurfaceFile;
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
    if (const std::optional<InputFormat> named = formatByExtension(input.name())) {
        return *named;
    }
    std::array<char, 4096> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), input.get());
    std::rewind(input.get());
    return formatByContent(std::string_view(head.data(), got), got < head.size());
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
