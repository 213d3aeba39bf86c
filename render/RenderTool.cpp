/*
 * Runs the whole tool: parses the command line, reads the surface file into a Scene, replays the
 * clicks, paints the frame and writes it as SVG or PNG. parseArguments only checks and records
 * what was asked; run acts on it. The painted Window carries the frame in two forms: svgDocument
 * takes its list of fills and writePng its pixels. Both results go through writeAtomically, which
 * calls a given function to fill a temporary file. Helpers hand errors back as text, and run
 * prints them and picks the exit status.
 */
#include "render/RenderTool.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string_view>

#include "scene/Commands.h"
#include "scene/Scene.h"

namespace morvane::render {

namespace {

constexpr const char* program = "morvane-render";

// Only text is folded to lower case, so the suffix must be given in lower case: "A.PNG" matches
// ".png", but no text would match ".PNG".
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

// N of OPERATION=N: an optional sign and decimal digits, not zero, at most a 32-bit count.
bool parseClicks(std::string_view text, std::int64_t& clicks) {
    bool negative = false;
    // The sign is taken off by hand because std::from_chars does not accept a leading '+'.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // 2147483647 has 10 digits, so longer text is refused before conversion. Leading zeros count
    // too: "00000000005" has 11 characters and fails.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Conversion stops at the first character that is not a digit, so "12x" gives 12 with end at
    // 'x' and is refused here.
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    clicks = negative ? -value : value;
    return true;
}

bool parseStep(std::string_view text, Action& action, std::string& error) {
    // The text is split at the first '='. "Zoom=-3" gives the name "Zoom" and the count "-3", and
    // so an action with the Zoom command and -3 clicks.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        error = "--step needs OPERATION=N, got '" + std::string(text) + "'";
        return false;
    }
    const std::string_view name = text.substr(0, equals);
    const std::string_view count = text.substr(equals + 1);
    const OperationName* found = nullptr;
    for (const OperationName& operation : operations) {
        // Names must match the menu text exactly, including case. The table's names differ, so
        // going on after a match cannot change the result.
        if (name == operation.menuText) {
            found = &operation;
        }
    }
    if (found == nullptr) {
        error = "unknown operation '" + std::string(name) + "'";
        return false;
    }
    if (!parseClicks(count, action.clicks)) {
        error = "the number of clicks in '" + std::string(text) +
                "' must be a non-zero whole number from -2147483647 to 2147483647";
        return false;
    }
    // Set only once both halves are valid; reset keeps its default of false, which marks the
    // action as clicks.
    action.command = found->command;
    return true;
}

// Creates a file beside the output, writes it, and renames it over the output, so the output is
// either complete or untouched. On failure the temporary file is removed.
bool writeAtomically(const std::string& output, const std::function<bool(std::FILE*, std::string&)>& write,
                     std::string& reason) {
    // The temporary file goes in the target's own folder because rename cannot move a file from
    // one file system to another.
    const std::filesystem::path target(output);
    std::filesystem::path folder = target.parent_path();
    // A bare name such as "out.png" has no parent path and means the current folder.
    if (folder.empty()) {
        folder = ".";
    }
    std::string temporary = (folder / ".morvane-render-XXXXXX").string();
    // mkstemp replaces the X characters in place, so from here on temporary holds the real name,
    // which rename and unlink use below.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the picture gets the permissions of any new file.
    const mode_t mask = umask(0);
    // The mask can only be read by setting a new one, so it is put back at once. It belongs to the
    // whole process, not to this thread.
    umask(mask);
    // With a mask of 022 the file gets 0644.
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    // No return here: a failure falls through with ok false, so that the descriptor is closed and
    // the file removed by the code below.
    if (!ok) {
        reason = std::strerror(errno);
    }
    // Once fdopen succeeds the stream owns fd and fclose closes it. When it fails, fd still has to
    // be closed here.
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    if (ok) {
        ok = write(file, reason);
    }
    // fflush hands the buffered bytes to the system and fsync sends them to the disk. Both come
    // before the rename, so the output name is not given to a file whose data is still waiting to
    // be written.
    if (ok && (std::fflush(file) != 0 || fsync(fileno(file)) != 0)) {
        reason = std::strerror(errno);
        ok = false;
    }
    // The stream is closed on every path that gets here, but an error from closing is reported
    // only when there is no earlier reason to keep.
    if (std::fclose(file) != 0 && ok) {
        reason = std::strerror(errno);
        ok = false;
    }
    // rename replaces an existing output in one step, so a reader sees either the old file or the
    // new one.
    if (ok && std::rename(temporary.c_str(), output.c_str()) != 0) {
        reason = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

// FILE:LINE:COLUMN, or FILE alone when the position is unknown.
std::string where(const std::string& input, const ReadReport& report) {
    if (report.line <= 0) {
        return input;
    }
    return input + ":" + std::to_string(report.line) + ":" + std::to_string(report.column);
}

// Why the surface file gave no complete surface, or empty when it did.
std::string readProblem(const std::string& input, const ReadReport& report) {
    switch (report.status) {
        case ReadReport::Status::Complete:
            return {};
        case ReadReport::Status::NotOpened:
            return "cannot open '" + input + "': " + std::strerror(report.systemError);
        case ReadReport::Status::Stopped:
            // The system's message is added only when an error number was recorded; otherwise the
            // text tells just what was expected at that position.
            return where(input, report) + ": reading stopped: expected " + report.expected +
                   (report.systemError != 0 ? std::string(" (") + std::strerror(report.systemError) + ")"
                                            : "");
        case ReadReport::Status::TooLarge:
            return where(input, report) + ": the grid is too large: at most " +
                   std::to_string(Surface::maxGridPoints) + " points (rows x columns)";
        // Leaves the switch, so that this status and any value without a case share the message
        // below.
        case ReadReport::Status::NotRead:
            break;
    }
    return input + ": not read";
}

}  // namespace

// Steps and resets are kept in the order given, because run replays them in that order. The file
// and -o may stand anywhere among them, so whether they are present is checked after the loop.
Parsed parseArguments(const std::vector<std::string>& arguments) {
    Parsed parsed;
    Options& options = parsed.options;
    bool haveInput = false;
    bool haveOutput = false;
    bool optionsEnded = false;
    // Returns a copy of parsed with ok still false, since ok is set only just before a successful
    // return.
    auto fail = [&parsed](std::string error) {
        parsed.error = std::move(error);
        return parsed;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only the first "--" ends the options; a second one is taken as the file name.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            // Help returns at once, so later arguments are not checked and no file or output is
            // needed. An error in an earlier argument still comes first.
            options.help = true;
            parsed.ok = true;
            return parsed;
        } else if (!optionsEnded && argument == "-o") {
            if (haveOutput) {
                return fail("-o given twice");
            }
            if (i + 1 == arguments.size()) {
                return fail("-o needs the name of the picture to write");
            }
            // The next argument is taken whatever it looks like, so an output name may start with
            // '-'.
            options.output = arguments[++i];
            haveOutput = true;
        } else if (!optionsEnded && (argument == "--step" || argument.starts_with("--step="))) {
            std::string_view value;
            if (argument == "--step") {
                if (i + 1 == arguments.size()) {
                    return fail("--step needs OPERATION=N");
                }
                // The view points into arguments, which outlives it, so no copy is needed.
                value = arguments[++i];
            } else {
                // Skips the 7 characters of "--step=". In "--step=Zoom=2" this leaves "Zoom=2" for
                // parseStep.
                value = std::string_view(argument).substr(7);
            }
            Action action;
            std::string error;
            if (!parseStep(value, action, error)) {
                return fail(error);
            }
            options.actions.push_back(action);
        } else if (!optionsEnded && argument == "--reset") {
            // The reset flag tells run to issue the command and make no clicks.
            options.actions.push_back(Action{true, cmd::Reset, 0});
        } else if (!optionsEnded && argument.starts_with("--")) {
            return fail("unknown option '" + argument + "'");
        } else {
            // Anything else, also a name that starts with '-', is the surface file.
            if (haveInput) {
                return fail("one surface file only, got '" + options.input + "' and '" + argument + "'");
            }
            options.input = argument;
            haveInput = true;
        }
    }
    if (!haveInput) {
        return fail("no surface file given");
    }
    if (!haveOutput) {
        return fail("no output given (-o OUT.png or -o OUT.svg)");
    }
    // The extension alone chooses the format, and anything else is refused here, before the
    // surface file is read.
    if (endsWithNoCase(options.output, ".png")) {
        options.format = Format::Png;
    } else if (endsWithNoCase(options.output, ".svg")) {
        options.format = Format::Svg;
    } else {
        return fail("the output '" + options.output + "' must end in .png or .svg");
    }
    parsed.ok = true;
    return parsed;
}

std::string usage() {
    std::string text =
        "usage: morvane-render FILE -o OUT.png|OUT.svg [--step OPERATION=N | --reset]...\n"
        "       morvane-render --help\n"
        "\n"
        "Draws the surface data file FILE as the viewer shows it after the given clicks, applied\n"
        "in the order given, and writes the 750 x 750 frame as PNG or SVG (chosen by OUT's extension).\n"
        "\n"
        "  -o OUT              the picture to write, OUT.png or OUT.svg\n"
        "  --step OPERATION=N  choose OPERATION, then click N times: N > 0 right clicks (one step up\n"
        "                      each), N < 0 left clicks (one step down each); N is not 0\n"
        "  --reset             the Reset command: the default view, the surface as read\n"
        "  --help              this text\n"
        "  --                  end of options: the next argument is FILE even if it starts with '-'\n"
        "\n"
        "OPERATION is one of:";
    // Listed from the table that parseStep searches, so the help names exactly the operations that
    // are accepted.
    for (const OperationName& operation : operations) {
        text += std::string(" ") + operation.menuText;
    }
    text += "\n";
    return text;
}

std::string svgDocument(const platform::Window& window) {
    const std::string w = std::to_string(window.width);
    const std::string h = std::to_string(window.height);
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
        "\">\n"
        "<rect x=\"0\" y=\"0\" width=\"" +
        w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
    // Six 32-bit numbers of up to 11 characters and 41 fixed or colour characters make at most
    // 107, so a line fits without being cut.
    char line[160];
    // Later polygons cover earlier ones in SVG, so the order of the fills must be kept.
    for (const platform::Fill& fill : window.fills) {
        const auto& p = fill.corners;
        // 0x00BBGGRR to #rrggbb.
        const unsigned red = fill.colour & 0xFF;
        const unsigned green = (fill.colour >> 8) & 0xFF;
        const unsigned blue = (fill.colour >> 16) & 0xFF;
        std::snprintf(line, sizeof line, "<polygon points=\"%d,%d %d,%d %d,%d\" fill=\"#%02x%02x%02x\"/>\n",
                      static_cast<int>(p[0].x), static_cast<int>(p[0].y), static_cast<int>(p[1].x),
                      static_cast<int>(p[1].y), static_cast<int>(p[2].x), static_cast<int>(p[2].y), red,
                      green, blue);
        svg += line;
    }
    svg += "</svg>\n";
    return svg;
}

bool writePng(std::FILE* file, const platform::Window& window, std::string& reason) {
    const auto width = static_cast<std::size_t>(window.width);
    const auto height = static_cast<std::size_t>(window.height);
    // Three bytes a pixel without padding between rows: a 750 x 750 frame takes 1687500 bytes.
    std::vector<unsigned char> rgb(width * height * 3);
    for (std::size_t i = 0; i < width * height; ++i) {
        const platform::Colour c = window.pixels[i];
        // Red is the lowest byte of a colour, so 0x00102030 is stored as 0x30, 0x20, 0x10.
        rgb[3 * i] = static_cast<unsigned char>(c & 0xFF);
        rgb[3 * i + 1] = static_cast<unsigned char>((c >> 8) & 0xFF);
        rgb[3 * i + 2] = static_cast<unsigned char>((c >> 16) & 0xFF);
    }
    png_image image;
    // libpng's simplified interface needs a zeroed structure with the version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The row stride is positive, so the first row in memory is the top of the picture. The 0
    // before the data says that the samples are already 8-bit and need no conversion.
    if (png_image_write_to_stdio(&image, file, 0, rgb.data(), static_cast<png_int_32>(width * 3), nullptr) ==
        0) {
        reason = image.message[0] != '\0' ? image.message : "libpng could not write the image";
        png_image_free(&image);
        return false;
    }
    // Catches an error recorded on the stream even though libpng reported success.
    if (std::ferror(file) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const Parsed parsed = parseArguments(arguments);
    // Wrong usage prints the help on err and returns 2, while a request for help prints it on out
    // and returns 0.
    if (!parsed.ok) {
        err << program << ": " << parsed.error << "\n" << usage();
        return 2;
    }
    const Options& options = parsed.options;
    if (options.help) {
        out << usage();
        return 0;
    }

    // A folder opens as a stream on Linux and would only fail at its first number.
    std::error_code ignored;
    // The overload with an error code does not throw. For a missing file it gives false, and the
    // failure is then left to openSurface and its report.
    if (std::filesystem::is_directory(options.input, ignored)) {
        err << program << ": cannot open '" << options.input << "': " << std::strerror(EISDIR) << "\n";
        return 1;
    }

    Scene scene;
    platform::Window window;
    scene.openSurface(options.input.c_str());
    // The outcome of reading is taken from the surface's report, which must be checked before any
    // command reaches the scene.
    const std::string problem = readProblem(options.input, scene.surface->readReport);
    if (!problem.empty()) {
        err << program << ": " << problem << "\n";
        return 1;
    }

    // The same calls as the viewer's window procedure: a menu command, then one step per click,
    // each click followed by a repaint request.
    for (const Action& action : options.actions) {
        scene.command(action.command, window);
        if (action.reset) {
            continue;
        }
        // The sign chooses the direction and the size the number of steps: -2 gives StepDown
        // twice.
        const StepKind kind = action.clicks > 0 ? StepUp : StepDown;
        const std::int64_t clicks = action.clicks > 0 ? action.clicks : -action.clicks;
        for (std::int64_t i = 0; i < clicks; ++i) {
            scene.step(kind);
            platform::invalidate(window);
        }
    }
    // Requests a repaint before the paint even when there were no clicks.
    platform::invalidate(window);
    scene.paint(window);

    std::string reason;
    bool written = false;
    if (options.format == Format::Svg) {
        const std::string svg = svgDocument(window);
        // The function given is called before writeAtomically returns, so it may hold svg by
        // reference. The document is complete by then, and a short write is the only failure left
        // to report here.
        written = writeAtomically(
            options.output,
            [&svg](std::FILE* file, std::string& why) {
                if (std::fwrite(svg.data(), 1, svg.size(), file) != svg.size()) {
                    why = std::strerror(errno);
                    return false;
                }
                return true;
            },
            reason);
    } else {
        written = writeAtomically(
            options.output,
            [&window](std::FILE* file, std::string& why) { return writePng(file, window, why); }, reason);
    }
    if (!written) {
        err << program << ": cannot write '" << options.output << "': " << reason << "\n";
        return 1;
    }
    return 0;
}

}  // namespace morvane::render
