#include "cli/Arguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>

#include "cli/OutputKind.h"
#include "cli/Suggestions.h"
#include "cli/Usage.h"
#include "errors/Error.h"
#include "geometry/Conversion.h"
#include "geometry/Point3.h"
#include "morvane/Version.h"
#include "readers/FileName.h"
#include "readers/InputFormat.h"
#include "scene/Commands.h"
#include "surface/Surface.h"
#include "writers/ColourBar.h"
#include "writers/animation/WebpWriter.h"

namespace morvane::cli {

using grid::GridLimit;
using readers::InputFormat;
using readers::inputFormatNamed;
using writers::webpMaxSide;

namespace {

constexpr const char* program = "morvane-render";

// The names a value may take, for the "did you mean" of a misspelt one.
constexpr std::string_view colourMaps[] = {"green", "terrain", "viridis", "grey"};
constexpr std::string_view inputFormats[] = {"auto", "dat", "text", "csv", "xyz", "raster"};
constexpr std::string_view reliefScales[] = {"fit", "true", "as-read"};
constexpr std::string_view startViews[] = {"first", "viewer"};
constexpr auto operationNames = [] {
    std::array<std::string_view, std::size(operations)> names{};
    for (std::size_t k = 0; k < names.size(); ++k) {
        names[k] = operations[k].menuText;
    }
    return names;
}();

// The texts of an option's value, read without CLI11's conversions: those take a leading 0 for
// octal, 0x for hexadecimal and blanks before a number, which no value here may have.

// A whole number from 1 to `largest`, digits only (leading zeros allowed).
std::optional<std::int64_t> countOf(std::string_view text, std::int64_t largest) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > largest) {
            return std::nullopt;
        }
    }
    if (value < 1) {
        return std::nullopt;
    }
    return value;
}

// N of OPERATION=N: an optional sign and decimal digits (leading zeros allowed), not zero, at most
// the cap of one step.
std::optional<std::int64_t> clicksOf(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::optional<std::int64_t> count = countOf(text, maxClicksPerStep);
    if (!count) {
        return std::nullopt;
    }
    return negative ? -*count : *count;
}

// OPERATION=N of --step.
Error readStep(std::string_view text, Action& action) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return Error("--step needs OPERATION=N, got '" + std::string(text) + "'");
    }
    const std::string_view name = text.substr(0, equals);
    const OperationName* found = nullptr;
    for (const OperationName& operation : operations) {
        if (name == operation.menuText) {
            found = &operation;
        }
    }
    if (found == nullptr) {
        return Error(unknownName("operation", name, operationNames));
    }
    const std::optional<std::int64_t> clicks = clicksOf(text.substr(equals + 1));
    if (!clicks) {
        return Error("the number of clicks in '" + std::string(text) +
                     "' must be a non-zero whole number from -" + std::to_string(maxClicksPerStep) + " to " +
                     std::to_string(maxClicksPerStep));
    }
    action.command = found->command;
    action.clicks = *clicks;
    return Error{};
}

// X,Y,Z of --light: three finite reals whose length is finite and not zero.
std::optional<Point3> lightOf(std::string_view text) {
    Point3 light;
    double* const parts[3] = {&light.x, &light.y, &light.z};
    for (int k = 0; k < 3; ++k) {
        const std::size_t comma = k < 2 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view part = text.substr(0, comma);
        if (!part.empty() && part.front() == '+') {
            part.remove_prefix(1);
        }
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), *parts[k]);
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() ||
            !std::isfinite(*parts[k])) {
            return std::nullopt;
        }
        text = k < 2 ? text.substr(comma + 1) : std::string_view();
    }
    // The core divides by the light's length, computed so; a length that overflows or vanishes
    // would leave every cosine 0 or NaN and the picture black, and a square below the normal
    // doubles keeps too few bits to give the light's direction.
    // (1.5e-154 squared is just above the smallest normal double.)
    const double length = std::sqrt((square(light.x) + square(light.y)) + square(light.z));
    if (!std::isfinite(length) || !(length >= 1.5e-154)) {
        return std::nullopt;
    }
    return light;
}

// ROWSxCOLS of --max-grid, each from 1 to the model's bound on points.
std::optional<GridLimit> gridLimitOf(std::string_view text) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> rows = countOf(text.substr(0, x), Surface::maxGridPoints);
    const std::optional<std::int64_t> cols = countOf(text.substr(x + 1), Surface::maxGridPoints);
    if (!rows || !cols) {
        return std::nullopt;
    }
    return GridLimit{*rows, *cols};
}

// fit, true or as-read of --relief.
std::optional<grid::ReliefScale> reliefScaleNamed(std::string_view name) {
    if (name == "fit") {
        return grid::ReliefScale::Fit;
    }
    if (name == "true") {
        return grid::ReliefScale::True;
    }
    if (name == "as-read") {
        return grid::ReliefScale::AsRead;
    }
    return std::nullopt;
}

// F of --exaggeration: a finite real above 0, at most maxExaggeration.
std::optional<double> exaggerationOf(std::string_view text) {
    double factor = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), factor);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(factor > 0) ||
        !(factor <= maxExaggeration)) {
        return std::nullopt;
    }
    return factor;
}

std::string lightText(Point3 light) {
    std::ostringstream text;
    text << light.x << "," << light.y << "," << light.z;
    return text.str();
}

// A check of an option's value in our own words: `problem` gives what is wrong with a text, or
// nothing. CLI11 puts the option's name before the message; parseArguments takes it off again,
// as every message here names what it is about itself. No description: the help stays as it is.
CLI::Validator refusing(std::function<std::string(const std::string&)> problem) {
    return CLI::Validator([problem = std::move(problem)](std::string& text) { return problem(text); }, "");
}

// A whole number from 1 to `largest`, for an option whose value CLI11 then converts: the text is
// rewritten without leading zeros, which CLI11 would take for octal (hence a transform, as CLI11
// keeps a check from changing the text).
CLI::Validator wholeNumber(std::int64_t largest, std::string message) {
    return CLI::Validator(
        [largest, message = std::move(message)](std::string& text) -> std::string {
            const std::optional<std::int64_t> count = countOf(text, largest);
            if (!count) {
                return message + ", got '" + text + "'";
            }
            text = std::to_string(*count);
            return {};
        },
        "");
}

// FILE, -o and the options of the frame and the animations, each in its group of the help, in the
// order the group lists them.
void defineOutputOptions(CLI::App& app, Options& options, std::string& file, std::string& format) {
    app.add_option("FILE", file, "the surface to draw, required (-: standard input)")
        ->type_name("")
        ->group("input");
    app.add_option("-o", options.output, "the output: .png, .svg, .gif, .webp, .html or .dat")
        ->type_name("OUT")
        ->group("output");
    app.add_option("--format", format, "the kind of OUT: " + outputFormatNames())
        ->type_name("KIND")
        ->group("output")
        ->check(refusing([](const std::string& name) {
            std::optional<OutputKind> picture;
            return outputFormatNamed(name, picture) ? ""
                                                    : unknownName("output format", name, outputFormatList());
        }));
    app.add_option("--size", options.size,
                   "draw N x N pixels, 1 to " + std::to_string(maxFrameSize) + " (default " +
                       std::to_string(defaultFrameSize) + ")")
        ->type_name("N")
        ->group("output")
        ->transform(wholeNumber(maxFrameSize, "--size must be a whole number of pixels from 1 to " +
                                                  std::to_string(maxFrameSize)));
    app.add_option_function<std::string>(
           "--colour", [&options](const std::string& name) { options.colour = grid::colourMapNamed(name); },
           "colour by height: green, terrain, viridis or grey")
        ->type_name("MAP")
        ->group("output")
        ->check(refusing([](const std::string& name) {
            return grid::colourMapNamed(name) ? "" : unknownName("colour map", name, colourMaps);
        }));
    app.add_flag("--colour-bar", options.colourBar, "draw the heights' colours below the surface, marked")
        ->group("output");
    app.add_flag("--demo")->description("write the demonstration as an animation")->group("animation");
    app.add_flag("--animate")
        ->description("write the start and every click as an animation")
        ->group("animation");
    app.add_option("--delay", options.delay,
                   "--animate's frame time in ms, 1 to " + std::to_string(maxDelay) + " (default 100)")
        ->type_name("MS")
        ->group("animation")
        ->transform(wholeNumber(maxDelay, "--delay must be a whole number of milliseconds from 1 to " +
                                              std::to_string(maxDelay)));
}

// How FILE is read, and --write-dat.
void defineInputOptions(CLI::App& app, Options& options) {
    app.add_option_function<std::string>(
           "--input-format",
           [&options](const std::string& name) { options.inputFormat = *inputFormatNamed(name); },
           "auto (default), dat, text, csv, xyz or raster")
        ->type_name("FORMAT")
        ->group("input")
        ->check(refusing([](const std::string& name) {
            return inputFormatNamed(name) ? "" : unknownName("input format", name, inputFormats);
        }));
    app.add_option_function<int>(
           "--band", [&options](int band) { options.band = band; },
           "the raster band to read, from 1 (default 1)")
        ->type_name("N")
        ->group("input")
        ->transform(wholeNumber(std::numeric_limits<int>::max(), "--band needs a band number from 1"));
    app.add_flag("--unpack", options.unpack, "read a raster in a .gz or .zip file, size bounded")
        ->group("input");
    app.add_option_function<std::string>(
           "--light", [&options](const std::string& light) { options.light = lightOf(light); },
           "the light of inputs without one (default " + lightText(defaultLight) + ")")
        ->type_name("X,Y,Z")
        ->group("input")
        ->check(refusing([](const std::string& light) {
            return lightOf(light)
                       ? ""
                       : "--light needs X,Y,Z: three finite numbers whose length sqrt(X*X + Y*Y + Z*Z) "
                         "is finite and at least 1.5e-154, got '" +
                             light + "'";
        }));
    app.add_option_function<std::string>(
           "--max-grid", [&options](const std::string& limit) { options.maxGrid = gridLimitOf(limit); },
           "reduce the grid to at most ROWS x COLS points")
        ->type_name("ROWSxCOLS")
        ->group("input")
        ->check(refusing([](const std::string& limit) {
            return gridLimitOf(limit) ? ""
                                      : "--max-grid needs ROWSxCOLS, each from 1 to " +
                                            std::to_string(Surface::maxGridPoints) + ", got '" + limit + "'";
        }));
    app.add_option_function<std::string>(
           "--relief",
           [&options](const std::string& name) { options.relief.scale = *reliefScaleNamed(name); },
           "how tall: fit (default), true or as-read")
        ->type_name("SCALE")
        ->group("view")
        ->check(refusing([](const std::string& name) {
            return reliefScaleNamed(name) ? "" : unknownName("relief", name, reliefScales);
        }));
    app.add_option_function<std::string>(
           "--view",
           [&options](const std::string& name) {
               options.view = name == "viewer" ? StartView::Viewer : StartView::First;
           },
           "the steps start at: first (default) or viewer")
        ->type_name("VIEW")
        ->group("view")
        ->check(refusing([](const std::string& name) {
            return name == "first" || name == "viewer" ? "" : unknownName("view", name, startViews);
        }));
    app.add_option_function<std::string>(
           "--exaggeration",
           [&options](const std::string& factor) { options.relief.exaggeration = *exaggerationOf(factor); },
           "multiply the relief by F (default 1)")
        ->type_name("F")
        ->group("view")
        ->check(refusing([](const std::string& factor) {
            return exaggerationOf(factor)
                       ? ""
                       : "--exaggeration needs a number above 0 and at most " +
                             std::to_string(toInt(maxExaggeration)) + ", got '" + factor + "'";
        }));
    app.add_option("--write-dat", options.writeDat, "also write the surface drawn as a surface data file")
        ->type_name("FILE")
        ->group("output")
        ->check(refusing([](const std::string& name) {
            return name.empty() ? "--write-dat needs the name of the file to write" : "";
        }));
}

// --step and --reset; their order is read from CLI11's parse order.
void defineSteps(CLI::App& app, std::vector<std::string>& steps) {
    app.add_option("--step", steps, "choose OPERATION, then click N times (repeatable)")
        ->type_name("OPERATION=N")
        ->group("view")
        ->allow_extra_args(false)
        ->check(refusing([](const std::string& step) {
            Action action;
            return readStep(step, action).message();
        }));
    app.add_flag("--reset")->description("back to the default view and the surface as read")->group("view");
}

// The options, each read into `options` as CLI11 takes it; the FILE, --format and the --step texts
// go to `file`, `format` and `steps`, the --step texts checked.
void defineOptions(CLI::App& app, Options& options, std::string& file, std::string& format,
                   std::vector<std::string>& steps) {
    app.formatter_fn(
        [](const CLI::App* shown, const std::string&, CLI::AppFormatMode) { return helpOf(*shown); });
    app.set_help_flag("-h,--help", "print this help and exit")->group("other");
    defineOutputOptions(app, options, file, format);
    defineSteps(app, steps);
    defineInputOptions(app, options);
    app.add_flag("--quiet", options.quiet, "no notes and no progress line; errors still show")
        ->group("other");
    app.add_flag("--version")->description("the program's name and version")->group("other");
    // Words that start with '-' but are no option are kept to be named in the error.
    app.allow_extras();
}

// The one input: FILE, or the one name after "--" (which may start with '-'). Any other word that
// starts with '-' (except "-" alone, standard input) is an option CLI11 does not know.
Error takeInput(const CLI::App& app, const std::string& file, const std::vector<std::string>& afterOptions,
                Options& options) {
    std::vector<std::string> files;
    if (app.count("FILE") > 0) {
        files.push_back(file);
    }
    for (const std::string& extra : app.remaining()) {
        if (extra.size() > 1 && extra.front() == '-') {
            return Error(unknownOption(app, extra));
        }
        files.push_back(extra);
    }
    files.insert(files.end(), afterOptions.begin(), afterOptions.end());
    if (files.empty()) {
        return Error("no surface file given");
    }
    if (files.size() > 1) {
        return Error("one surface file only, got '" + files[0] + "' and '" + files[1] + "'");
    }
    options.input = files[0];
    return Error{};
}

// -o's kind, by --format or else by its extension; --format dat, or a name ending in .dat, makes -o
// the surface data file.
Error takeOutputKind(const CLI::App& app, const std::string& format, Options& options) {
    const bool formatGiven = app.count("--format") > 0;
    if (app.count("-o") == 0) {
        return formatGiven ? Error("--format gives the kind of -o's output: give -o") : Error{};
    }
    const std::optional<OutputKind> byName = outputKindOf(options.output);
    std::optional<OutputKind> picture = byName;
    if (formatGiven) {
        outputFormatNamed(format, picture);
        if (options.output != standardStream && byName != picture && (byName || !picture)) {
            return Error("the output '" + options.output + "' does not end in ." + format +
                         ", the --format given");
        }
    } else if (options.output == standardStream) {
        return Error("-o - writes to standard output: name its kind with --format " + outputFormatNames());
    } else if (!picture && !readers::endsWithNoCase(options.output, ".dat")) {
        return Error("the output '" + options.output + "' must end in " + outputExtensions() +
                     ", or .dat for the surface data file");
    }
    if (!picture) {
        if (!options.writeDat.empty()) {
            return Error("-o " +
                         (formatGiven ? std::string("with --format dat") : "'" + options.output + "'") +
                         " writes the surface data file, and so does --write-dat: give one");
        }
        options.writeDat = options.output;
        options.output.clear();
        return Error{};
    }
    options.outputKind = *picture;
    if (options.output == standardStream && options.writeDat == standardStream) {
        return Error("-o - and --write-dat - both write to standard output: give one of them a file");
    }
    return Error{};
}

// --demo or --animate, and the outputs they go with. CLI11's excludes and needs would say these
// rules in its own words and add its notes to the help text.
Error takeAnimation(const CLI::App& app, Options& options) {
    const bool demo = app.count("--demo") > 0;
    const bool animate = app.count("--animate") > 0;
    if (demo && animate) {
        return Error("--demo and --animate cannot be combined: choose one");
    }
    options.animation = demo ? Animation::Demo : animate ? Animation::Clicks : Animation::None;
    const std::string flag = demo ? "--demo" : "--animate";
    if (options.animation != Animation::None && options.output.empty()) {
        return Error(flag + " writes an animation: give -o OUT.gif or -o OUT.webp");
    }
    const bool toStandardOutput = options.output == standardStream;
    if (options.animation != Animation::None && !isAnimation(options.outputKind)) {
        return Error(flag + " writes an animation: " +
                     (toStandardOutput ? "give --format gif or --format webp"
                                       : "the output '" + options.output + "' must end in .gif or .webp"));
    }
    if (options.animation == Animation::None && isAnimation(options.outputKind)) {
        return Error((toStandardOutput ? std::string("an animation to standard output")
                                       : "the output '" + options.output + "' is an animation") +
                     ": add --demo or --animate");
    }
    if (options.outputKind == OutputKind::Webp && options.size > webpMaxSide) {
        return Error("a WebP frame is at most " + std::to_string(webpMaxSide) +
                     " pixels wide and high: choose a smaller --size, or OUT.gif");
    }
    if (options.outputKind == OutputKind::Webp && options.colourBar &&
        options.size + writers::colourBarHeight(options.size) > webpMaxSide) {
        return Error("a WebP frame is at most " + std::to_string(webpMaxSide) +
                     " pixels high, and --colour-bar adds " +
                     std::to_string(writers::colourBarHeight(options.size)) +
                     " rows: choose a smaller --size, or OUT.gif");
    }
    if (app.count("--delay") > 0 && !animate) {
        return Error("--delay sets the frame time of --animate");
    }
    return Error{};
}

// --step and --reset in the order given, within the cap on clicks in all.
Error takeActions(const CLI::App& app, const std::vector<std::string>& steps, Options& options) {
    std::size_t nextStep = 0;
    std::int64_t clicksInAll = 0;
    for (const CLI::Option* option : app.parse_order()) {
        Action action;
        if (option->get_name() == "--reset") {
            // A Reset rebuilds the whole model, so it counts as one click.
            action = Action{true, cmd::Reset, 0};
            ++clicksInAll;
        } else if (option->get_name() == "--step") {
            if (const Error error = readStep(steps.at(nextStep++), action)) {
                return error;
            }
            clicksInAll += action.clicks > 0 ? action.clicks : -action.clicks;
        } else {
            continue;
        }
        if (clicksInAll > maxClicksInAll) {
            return Error("the steps ask for more than " + std::to_string(maxClicksInAll) + " clicks in all");
        }
        options.actions.push_back(action);
    }
    if (options.animation == Animation::Demo && !options.actions.empty()) {
        return Error("--demo plays the demonstration from the default view: it takes no --step or --reset");
    }
    return Error{};
}

// The rules that span options, once CLI11 has read each option.
Error checkCommandLine(const CLI::App& app, const std::string& file,
                       const std::vector<std::string>& afterOptions, const std::string& format,
                       const std::vector<std::string>& steps, Options& options) {
    if (const Error error = takeInput(app, file, afterOptions, options)) {
        return error;
    }
    if (app.count("-o") == 0 && app.count("--write-dat") == 0) {
        return Error("no output given (-o OUT.png or -o OUT.svg)");
    }
    if (const Error error = takeOutputKind(app, format, options)) {
        return error;
    }
    if (const Error error = takeAnimation(app, options)) {
        return error;
    }
    return takeActions(app, steps, options);
}

// A number in CLI11's message after `word`; 0 when there is none.
std::int64_t numberAfter(const std::string& message, const std::string& word) {
    const std::size_t at = message.find(word);
    if (at == std::string::npos) {
        return 0;
    }
    return countOf(std::string_view(message).substr(at + word.size()), maxClicksInAll).value_or(0);
}

// What CLI11 found wrong, in the tool's words. CLI11's messages start with the option's name; the
// two it gives for a command line that reads at all are a value missing and an option repeated.
std::string inOurWords(const CLI::ParseError& wrong, const CLI::App& app) {
    const std::string message = wrong.what();
    const std::string name = message.substr(0, message.find(':'));
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option != nullptr && message.ends_with(" missing")) {
        return name + " needs a value: " + name + " " + option->get_type_name();
    }
    if (const std::int64_t given = numberAfter(message, "required but received ");
        option != nullptr && given > 1) {
        const std::string times = given == 2 ? "twice" : std::to_string(given) + " times";
        return name + " is given " + times + "; " + (name == "-o" ? "give one output" : "give it once");
    }
    if (option != nullptr) {
        return name + " is given a value it does not take";
    }
    return "the command line cannot be read";
}

// A check's message without the option's name that CLI11 puts before it ("--size: ").
std::string withoutOptionName(const std::string& message) {
    const std::size_t colon = message.find(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

}  // namespace

Parsed parseArguments(const std::vector<std::string>& arguments) {
    Parsed parsed;
    CLI::App app{"", program};
    std::string file;
    std::string format;
    std::vector<std::string> steps;
    defineOptions(app, parsed.options, file, format, steps);
    // Every word after the first "--" is a file name, whatever it starts with.
    const auto dashes = std::find(arguments.begin(), arguments.end(), std::string("--"));
    const std::vector<std::string> afterOptions(dashes == arguments.end() ? dashes : dashes + 1,
                                                arguments.end());
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(std::make_reverse_iterator(dashes), arguments.rend());
    const std::string habit = gdalHabit(std::vector<std::string>(arguments.begin(), dashes));
    Error error = habit.empty() ? Error{} : Error(habit);
    try {
        if (!error) {
            app.parse(reversed);
        }
    } catch (const CLI::CallForHelp&) {
        parsed.outcome = Parsed::Outcome::Help;
        parsed.text = app.help();
        return parsed;
    } catch (const CLI::ValidationError& refused) {
        error = Error(withoutOptionName(refused.what()));
    } catch (const CLI::ParseError& wrong) {
        error = Error(inOurWords(wrong, app));
    }
    if (!error && app.count("--version") > 0) {
        parsed.outcome = Parsed::Outcome::Version;
        parsed.text = std::string(program) + " " + MORVANE_VERSION + "\n";
        return parsed;
    }
    if (!error) {
        error = checkCommandLine(app, file, afterOptions, format, steps, parsed.options);
    }
    if (error) {
        parsed.outcome = Parsed::Outcome::WrongUsage;
        parsed.text = error.message();
        return parsed;
    }
    parsed.outcome = Parsed::Outcome::Run;
    return parsed;
}

}  // namespace morvane::cli
