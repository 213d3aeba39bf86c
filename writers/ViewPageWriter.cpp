/*
 * Builds a single HTML page that carries a height grid inside itself, by filling a template page
 * with the grid's bytes. The template comes from an environment variable or from a place relative
 * to the running program, and is read whole. The grid is serialized, compressed when that makes it
 * smaller, escaped so that an HTML parser hands it on unchanged, and put in a script element whose
 * attributes hold the view settings. That element takes the place of a marker in the template. The
 * document is complete in memory before the output is written, so a failure up to then leaves the
 * output untouched.
 */
#include "writers/ViewPageWriter.h"

#include <zlib.h>

#include <sys/stat.h>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "grid/binary/GridBinary.h"
#include "writers/AtomicFile.h"

namespace morvane::writers {

namespace {

constexpr std::string_view marker = "<!--morvane-surface-->";
constexpr unsigned char escape = 0x1B;
// The program takes the block's length as a 32-bit int.
constexpr std::int64_t maxPageHeights =
    (std::int64_t{INT32_MAX} - static_cast<std::int64_t>(grid::gridBinaryHeader + grid::gridBinaryPlace)) / 8;

// stat follows symbolic links, so a link to a regular file counts as one. An empty path, or one
// that stat fails on, gives false.
bool isRegularFile(const char* path) {
    struct stat status {};
    return path[0] != '\0' && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// Steps of command 3 with 2 clicks and command 5 with 1 click give "3:2 5:1"; no steps give an
// empty text.
std::string stepsText(const std::vector<ViewStep>& steps) {
    std::string text;
    for (const ViewStep& step : steps) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(step.command) + ':' + std::to_string(step.clicks);
    }
    return text;
}

// The colour bar's heights, exactly ("%.17g" reads back to the same double), and their unit.
std::string barAttribute(const ViewPage& page) {
    if (!page.bar) {
        return "";
    }
    // A double takes at most 24 characters in this format, so the text needs at most 64 bytes with
    // its terminator.
    char text[96];
    std::snprintf(text, sizeof text, " data-bar=\"%.17g %.17g %s\"", page.bar->lowest, page.bar->highest,
                  page.barMetres ? "m" : "-");
    return text;
}

}  // namespace

std::string installedViewerPage(const std::string& programPath) {
    // The path is normalized as text, without touching the disk, then two levels are dropped:
    // /opt/x/bin/tool gives /opt/x/share/morvane/viewer.html.
    const std::filesystem::path folder = std::filesystem::path(programPath).lexically_normal().parent_path();
    return (folder.parent_path() / "share" / "morvane" / "viewer.html").string();
}

Error findViewerPage(std::string& path) {
    // A variable that is set but empty counts as unset. One that names no regular file is an
    // error, not a reason to fall back to the installed page.
    if (const char* asked = std::getenv("MORVANE_VIEWER_PAGE"); asked != nullptr && asked[0] != '\0') {
        if (!isRegularFile(asked)) {
            return Error(std::string("the viewer page is not built: MORVANE_VIEWER_PAGE names '") + asked +
                         "', which is not a file");
        }
        path = asked;
        return Error{};
    }
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) {
        return Error("the viewer page cannot be found: the program's own path is unknown (" +
                     failed.message() + "); name the page with MORVANE_VIEWER_PAGE");
    }
    const std::string installed = installedViewerPage(program.string());
    if (isRegularFile(installed.c_str())) {
        path = installed;
        return Error{};
    }
    return Error("the viewer page is not built: " + installed +
                 " is not there; build it with 'cmake --preset web && cmake --build --preset web' or name "
                 "one with MORVANE_VIEWER_PAGE");
}

std::string percentEncoded(std::string_view name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : name) {
        // As unsigned, a byte above 0x7F shifts to an index from 8 to 15 into hex; a negative char
        // would index before the table. A space becomes %20, and a quote %22, so the name cannot
        // end its attribute.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '.' || byte == '-' || byte == '_') {
            text += c;
        } else {
            text += '%';
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        }
    }
    return text;
}

std::string pageBytes(const unsigned char* data, std::size_t size) {
    std::string text;
    text.reserve(size + size / 32 + 16);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = data[i];
        // An HTML parser would replace a zero byte and turn a carriage return into a line feed,
        // and a '<' could begin the closing tag. Each becomes the escape byte and itself plus
        // 0x40: '<' (0x3C) is written 1B 7C. The escape byte is escaped too, as 1B 5B, so that
        // decoding is unambiguous.
        if (byte == 0x00 || byte == '\r' || byte == '<' || byte == escape) {
            text += static_cast<char>(escape);
            text += static_cast<char>(byte + 0x40);
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

Error surfaceBytes(const ViewPage& page, std::vector<unsigned char>& bytes, bool& deflated) {
    const grid::HeightGrid& grid = *page.grid;
    const std::int64_t rows = grid.empty() ? 0 : grid.rows;
    const std::int64_t cols = grid.empty() ? 0 : grid.cols;
    // The page's program is 32-bit: its heap holds at most 4 GB, and the block is one allocation.
    if (rows * cols > maxPageHeights) {
        return Error("the page holds at most " + std::to_string(maxPageHeights) +
                     " heights, and the grid has " + std::to_string(rows) + " x " + std::to_string(cols) +
                     "; reduce it with --max-grid");
    }
    std::vector<unsigned char> raw = grid::gridBinary(grid, page.light, page.place);

    // packedSize goes in as the room available and comes back as the bytes written. With
    // compressBound's room the output cannot run out of space.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    const int status = compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                                 Z_DEFAULT_COMPRESSION);
    if (status == Z_MEM_ERROR) {
        return Error("not enough memory to compress the heights");
    }
    // Data that does not shrink goes out raw, and deflated tells the caller which form bytes
    // holds. The compressed form is a zlib stream, with its header and checksum.
    deflated = status == Z_OK && packedSize < raw.size();
    if (deflated) {
        packed.resize(packedSize);
        bytes = std::move(packed);
    } else {
        bytes = std::move(raw);
    }
    return Error{};
}

Error viewPageDocument(std::string_view pageTemplate, const ViewPage& page, std::string& document) {
    const std::size_t at = pageTemplate.find(marker);
    // The second search starts one past the first match, so a template with two markers is refused
    // as well as one with none.
    if (at == std::string_view::npos || pageTemplate.find(marker, at + 1) != std::string_view::npos) {
        return Error("the viewer page is not one this tool can fill: it must hold " + std::string(marker) +
                     " once");
    }
    std::vector<unsigned char> bytes;
    bool deflated = false;
    if (const Error error = surfaceBytes(page, bytes, deflated)) {
        return error;
    }
    // The underside piece closes the quote of data-steps and leaves its own value open; the quote
    // that starts the next piece closes whichever is open.
    std::string block = "<script type=\"application/x-morvane-surface\" id=\"morvane-surface\" data-size=\"" +
                        std::to_string(page.size) + "\" data-colour=\"" + page.colour + "\" data-steps=\"" +
                        stepsText(page.steps) + (page.greyUnderside ? "\" data-underside=\"grey" : "") +
                        "\" data-encoding=\"" + (deflated ? "deflate" : "raw") + "\" data-name=\"" +
                        percentEncoded(page.name) + "\"" + barAttribute(page) + ">";
    const std::string text = pageBytes(bytes.data(), bytes.size());
    bytes = {};
    document.clear();
    document.reserve(pageTemplate.size() + block.size() + text.size() + 16);
    document.append(pageTemplate.substr(0, at));
    document += block;
    document += text;
    document += "</script>";
    document.append(pageTemplate.substr(at + marker.size()));
    return Error{};
}

Error writeViewPage(const std::string& output, const ViewPage& page) {
    std::string path;
    if (const Error error = findViewerPage(path)) {
        return error;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream pageTemplate;
    // Inserting no characters sets the stream's failbit, so an empty template ends here as well as
    // one that could not be opened.
    if (!(pageTemplate << in.rdbuf())) {
        return Error("the viewer page is not built: '" + path + "' cannot be read: " + std::strerror(errno));
    }
    std::string document;
    if (const Error error = viewPageDocument(pageTemplate.view(), page, document)) {
        return error;
    }
    return writeFileAtomically(output, document.data(), document.size());
}

}  // namespace morvane::writers
