#include "cli/arguments/OptionTable.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <limits>
#include <optional>
#include <string_view>

#include "cli/arguments/Arguments.h"
#include "cli/arguments/OptionValues.h"
#include "cli/arguments/Suggestions.h"
#include "cli/arguments/Usage.h"
#include "cli/outputs/OutputKind.h"
#include "geometry/Conversion.h"
#include "readers/InputFormat.h"
#include "surface/Surface.h"

namespace morvane::cli {

using readers::inputFormatNamed;

namespace {

// The names a value may take, for the "did you mean" of a misspelt one.
constexpr std::string_view colourMaps[] = {"green", "terrain", "viridis", "grey"};
constexpr std::string_view inputFormats[] = {"auto", "dat", "text", "csv", "xyz", "raster"};
constexpr std::string_view reliefScales[] = {"fit", "true", "as-read"};
constexpr std::string_view startViews[] = {"first", "viewer"};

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

// How an option shows in the help: its name, what it does, its value's name and its group.
struct OptionText {
    std::string name;
    std::string description;
    std::string typeName;
    std::string group;
};

// An option whose text `read` turns into its value, kept in `into`; a text that `read` gives
// nothing for is refused in the words of `refusal`, given the text.
template <class Target, class Read, class Refusal>
void addReadOption(CLI::App& app, const OptionText& text, Target& into, Read read, Refusal refusal) {
    app.add_option_function<std::string>(
           text.name, [&into, read](const std::string& value) { into = *read(value); }, text.description)
        ->type_name(text.typeName)
        ->group(text.group)
        ->check(refusing([read, refusal](const std::string& value) {
            return read(value) ? std::string() : std::string(refusal(value));
        }));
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
    addReadOption(app, {"--colour", "colour by height: green, terrain, viridis or grey", "MAP", "output"},
                  options.colour, grid::colourMapNamed,
                  [](const std::string& name) { return unknownName("colour map", name, colourMaps); });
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

// How FILE is read.
void defineInputOptions(CLI::App& app, Options& options) {
    addReadOption(app, {"--input-format", "auto (default), dat, text, csv, xyz or raster", "FORMAT", "input"},
                  options.inputFormat, inputFormatNamed,
                  [](const std::string& name) { return unknownName("input format", name, inputFormats); });
    app.add_option_function<int>(
           "--band", [&options](int band) { options.band = band; },
           "the raster band to read, from 1 (default 1)")
        ->type_name("N")
        ->group("input")
        ->transform(wholeNumber(std::numeric_limits<int>::max(), "--band needs a band number from 1"));
    app.add_flag("--unpack", options.unpack, "read a raster in a .gz or .zip file, size bounded")
        ->group("input");
    addReadOption(app,
                  {"--light", "the light of inputs without one (default " + lightText(defaultLight) + ")",
                   "X,Y,Z", "input"},
                  options.light, lightOf, [](const std::string& light) {
                      return "--light needs X,Y,Z: three finite numbers whose length sqrt(X*X + Y*Y + Z*Z) "
                             "is finite and at least 1.5e-154, got '" +
                             light + "'";
                  });
    addReadOption(app, {"--max-grid", "reduce the grid to at most ROWS x COLS points", "ROWSxCOLS", "input"},
                  options.maxGrid, gridLimitOf, [](const std::string& limit) {
                      return "--max-grid needs ROWSxCOLS, each from 1 to " +
                             std::to_string(Surface::maxGridPoints) + ", got '" + limit + "'";
                  });
}

// How the surface is shaped and where the steps start, and --write-dat.
void defineViewOptions(CLI::App& app, Options& options) {
    addReadOption(app, {"--relief", "how tall: fit (default), true or as-read", "SCALE", "view"},
                  options.relief.scale, reliefScaleNamed,
                  [](const std::string& name) { return unknownName("relief", name, reliefScales); });
    addReadOption(app, {"--view", "the steps start at: first (default) or viewer", "VIEW", "view"},
                  options.view, startViewNamed,
                  [](const std::string& name) { return unknownName("view", name, startViews); });
    addReadOption(app, {"--exaggeration", "multiply the relief by F (default 1)", "F", "view"},
                  options.relief.exaggeration, exaggerationOf, [](const std::string& factor) {
                      return "--exaggeration needs a number above 0 and at most " +
                             std::to_string(toInt(maxExaggeration)) + ", got '" + factor + "'";
                  });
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

}  // namespace

void defineOptions(CLI::App& app, Options& options, std::string& file, std::string& format,
                   std::vector<std::string>& steps) {
    app.formatter_fn(
        [](const CLI::App* shown, const std::string&, CLI::AppFormatMode) { return helpOf(*shown); });
    app.set_help_flag("-h,--help", "print this help and exit")->group("other");
    defineOutputOptions(app, options, file, format);
    defineSteps(app, steps);
    defineInputOptions(app, options);
    defineViewOptions(app, options);
    app.add_flag("--quiet", options.quiet, "no notes and no progress line; errors still show")
        ->group("other");
    app.add_flag("--version")->description("the program's name and version")->group("other");
    // Words that start with '-' but are no option are kept to be named in the error.
    app.allow_extras();
}

}  // namespace morvane::cli
