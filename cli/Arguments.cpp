#include "cli/Arguments.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <string_view>

#include "cli/OutputKind.h"
#include "geometry/Point3.h"
#include "readers/InputFormat.h"
#include "readers/RasterReader.h"
#include "scene/Commands.h"
#include "surface/Surface.h"
#include "writers/WebpWriter.h"

namespace morvane::cli {

using grid::GridLimit;
using readers::InputFormat;
using readers::inputFormatName;
using readers::maxRasterCells;
using writers::webpMaxSide;

namespace {

constexpr const char* program = "morvane-render";

// A whole number from 1 to `largest`, digits only.
bool parseCount(std::string_view text, std::int64_t largest, std::int64_t& count) {
    if (text.empty()) {
        return false;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        if (value > largest) {
            return false;
        }
    }
    count = value;
    return value >= 1;
}

// N of OPERATION=N: an optional sign and decimal digits (leading zeros allowed), not zero, at most
// the cap of one step.
bool parseClicks(std::string_view text, std::int64_t& clicks) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    if (!parseCount(text, maxClicksPerStep, value)) {
        return false;
    }
    clicks = negative ? -value : value;
    return true;
}

// The longest frame time of --animate: a minute.
constexpr std::int64_t maxDelay = 60000;

bool parseStep(std::string_view text, Action& action, std::string& error) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        error = "--step needs OPERATION=N, got '" + std::string(text) + "'";
        return false;
    }
    const std::string_view name = text.substr(0, equals);
    const OperationName* found = nullptr;
    for (const OperationName& operation : operations) {
        if (name == operation.menuText) {
            found = &operation;
        }
    }
    if (found == nullptr) {
        error = "unknown operation '" + std::string(name) + "'";
        return false;
    }
    if (!parseClicks(text.substr(equals + 1), action.clicks)) {
        error = "the number of clicks in '" + std::string(text) + "' must be a non-zero whole number from -" +
                std::to_string(maxClicksPerStep) + " to " + std::to_string(maxClicksPerStep);
        return false;
    }
    action.command = found->command;
    return true;
}

std::string footer() {
    std::string text = "OPERATION is one of:";
    for (const OperationName& operation : operations) {
        text += std::string(" ") + operation.menuText;
    }
    text +=
        "\n"
        "N > 0 gives N right clicks (one step up each), N < 0 gives -N left clicks (one step down\n"
        "each); a step has at most " +
        std::to_string(maxClicksPerStep) + " clicks, the whole sequence at most " +
        std::to_string(maxClicksInAll) +
        "\n(a --reset counts as one).\n"
        "\n"
        "--demo plays the viewer's demonstration: its captions, its frames and its pauses as the\n"
        "frames' delays (about 20 s). --animate shows the starting view, then one frame per click\n"
        "and per --reset. Both write OUT.gif (at most 256 colours a frame: a frame with more keeps\n"
        "the 256 most frequent and the nearest of them for the rest; delays in hundredths of a\n"
        "second) or OUT.webp (lossless, every frame exact; at most 16383 pixels a side).\n"
        "--size scales the window positions by N / " +
        std::to_string(defaultFrameSize) +
        " before they become whole pixels; the\n"
        "default, " +
        std::to_string(defaultFrameSize) +
        ", is the viewer's frame exactly.\n"
        "\n"
        "FILE is read by --input-format, else by its extension (.dat, .csv, .txt), else by its content:\n"
        "  dat     the viewer's surface data file: light vector, row and column counts, heights\n"
        "  text    matrix text: one grid row per line, numbers separated by blanks, tabs or commas;\n"
        "          '#' starts a comment, blank lines are skipped\n"
        "  csv     the same, and the first line is a header when none of its fields is a number\n"
        "  raster  one band of a local elevation raster read through GDAL: GeoTIFF, ESRI or GRASS\n"
        "          ASCII grid, Erdas Imagine .img, USGS ASCII DEM, SRTM .hgt, Golden Software grid,\n"
        "          gridded XYZ, VTP .bt or ISG; never one that reads other files (VRT, MRF, ENVI, ...)\n"
        "          or a file outside its folder; its scale and offset applied, at most " +
        std::to_string(maxRasterCells) +
        " cells\n"
        "Cells without a height (a raster's nodata value, NaN, infinities, an empty CSV field) take\n"
        "the lowest valid height of the grid, so they lie flat at the surface's floor; an input\n"
        "without any valid height is an error. Inputs other than dat are lit by --light.\n"
        "A grid of fewer than 2 x 2 points has no triangle: the picture is blank, and standard\n"
        "error says \"nothing to draw\".\n"
        "A grid of more than " +
        std::to_string(Surface::maxGridPoints) +
        " points, or beyond --max-grid, is reduced before the model is\n"
        "built: each block of cells becomes the mean of its valid heights (blocks of the same size\n"
        "on both sides for the bound on points); standard error says so. A dat file whose counts\n"
        "pass the bound is refused, as the viewer refuses it.\n"
        "A FILE that starts with '-' is still read as the file; put '--' before one that starts\n"
        "with '--'.\n"
        "\n"
        "A progress line appears on standard error, when it is a terminal, for a step that takes\n"
        "more than a second. Every output is written to a temporary file beside it and renamed over\n"
        "it when complete.\n"
        "\n"
        "Exit status: 0 when the outputs were written, 1 when an input or output failed, 2 for a\n"
        "wrong option.\n";
    return text;
}

// Everything the command line holds, before it is checked.
struct Raw {
    std::string file;
    std::string output;
    std::vector<std::string> steps;
    std::string inputFormat;
    std::string band;
    std::string light;
    std::string maxGrid;
    std::string writeDat;
    std::string size;
    std::string delay;
};

constexpr InputFormat inputFormats[] = {InputFormat::Automatic, InputFormat::SurfaceFile,
                                        InputFormat::MatrixText, InputFormat::Csv, InputFormat::Raster};

// X,Y,Z: three finite reals whose length is finite and not zero.
bool parseLight(std::string_view text, Point3& light) {
    double* const parts[3] = {&light.x, &light.y, &light.z};
    for (int k = 0; k < 3; ++k) {
        const std::size_t comma = k < 2 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) {
            return false;
        }
        std::string_view part = text.substr(0, comma);
        if (!part.empty() && part.front() == '+') {
            part.remove_prefix(1);
        }
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), *parts[k]);
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() ||
            !std::isfinite(*parts[k])) {
            return false;
        }
        text = k < 2 ? text.substr(comma + 1) : std::string_view();
    }
    // The core divides by the light's length, computed so; a length that overflows or vanishes
    // would leave every cosine 0 or NaN and the picture black.
    const double length = std::sqrt((square(light.x) + square(light.y)) + square(light.z));
    return std::isfinite(length) && length != 0;
}

std::string lightText(Point3 light) {
    std::ostringstream text;
    text << light.x << "," << light.y << "," << light.z;
    return text.str();
}

void describe(CLI::App& app, Raw& raw) {
    app.description(
        "Draws the height grid FILE as the viewer shows it after the given clicks, applied in the\n"
        "order given, and writes the frame (" +
        std::to_string(defaultFrameSize) + " x " + std::to_string(defaultFrameSize) +
        " unless --size) as a picture chosen by OUT's\n"
        "extension, or an animation of the demonstration or of the clicks.");
    app.add_option("FILE", raw.file, "the surface to draw")->type_name("");
    app.add_option("-o", raw.output,
                   "the picture to write: OUT.png or OUT.svg, or an animation: OUT.gif or OUT.webp")
        ->type_name("OUT");
    app.add_option("--size", raw.size,
                   "draw the frame at N x N pixels, N from 1 to " + std::to_string(maxFrameSize) +
                       " (default " + std::to_string(defaultFrameSize) + ")")
        ->type_name("N");
    app.add_flag("--demo")->description("write the demonstration as an animation (OUT.gif or OUT.webp)");
    app.add_flag("--animate")->description("write the starting view and every click as an animation");
    app.add_option("--delay", raw.delay,
                   "milliseconds each frame of --animate shows, 1 to 60000 (default 100)")
        ->type_name("MS");
    app.add_option("--input-format", raw.inputFormat,
                   "how to read FILE: auto (the default), dat, text, csv or raster (see below)")
        ->type_name("FORMAT");
    app.add_option("--band", raw.band, "the band of a raster to read, from 1 (default 1)")->type_name("N");
    app.add_option("--light", raw.light,
                   "the light vector for inputs that carry none (default " + lightText(defaultLight) + ")")
        ->type_name("X,Y,Z");
    app.add_option("--max-grid", raw.maxGrid, "reduce the grid to at most ROWS x COLS points")
        ->type_name("ROWSxCOLS");
    app.add_option("--write-dat", raw.writeDat,
                   "also write the grid that was read (after any reduction) and its light as a surface "
                   "data file")
        ->type_name("FILE");
    app.add_option("--step", raw.steps, "choose OPERATION, then click N times (see below)")
        ->type_name("OPERATION=N")
        ->allow_extra_args(false);
    app.add_flag("--reset")->description("the Reset command: the default view, the surface as read");
    app.add_flag("--version")->description("the program's name and version");
    app.footer(footer());
    // Names that start with '-' but are no option are taken as FILE below.
    app.allow_extras();
}

}  // namespace

std::string helpText() {
    CLI::App app{"", program};
    Raw raw;
    describe(app, raw);
    return app.help();
}

Parsed parseArguments(const std::vector<std::string>& arguments) {
    Parsed parsed;
    auto wrong = [&parsed](std::string error) {
        parsed.outcome = Parsed::Outcome::WrongUsage;
        parsed.text = std::move(error);
        return parsed;
    };
    CLI::App app{"", program};
    Raw raw;
    describe(app, raw);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        parsed.outcome = Parsed::Outcome::Help;
        parsed.text = app.help();
        return parsed;
    } catch (const CLI::ParseError& error) {
        return wrong(error.what());
    }
    if (app.count("--version") > 0) {
        parsed.outcome = Parsed::Outcome::Version;
        parsed.text = std::string(program) + " " + MORVANE_VERSION + "\n";
        return parsed;
    }

    Options& options = parsed.options;
    std::vector<std::string> files;
    if (app.count("FILE") > 0) {
        files.push_back(raw.file);
    }
    for (const std::string& extra : app.remaining()) {
        if (extra == "--") {
            continue;  // the end of options, kept by CLI11 among the extras
        }
        if (extra.starts_with("--")) {
            return wrong("unknown option '" + extra + "'");
        }
        files.push_back(extra);
    }
    if (files.empty()) {
        return wrong("no surface file given");
    }
    if (files.size() > 1) {
        return wrong("one surface file only, got '" + files[0] + "' and '" + files[1] + "'");
    }
    options.input = files[0];
    if (app.count("-o") == 0 && app.count("--write-dat") == 0) {
        return wrong("no output given (-o OUT.png or -o OUT.svg)");
    }
    if (app.count("-o") > 0) {
        options.output = raw.output;
        if (!outputKindOf(options.output, options.outputKind)) {
            return wrong("the output '" + options.output + "' must end in " + outputExtensions());
        }
    }
    if (app.count("--write-dat") > 0) {
        if (raw.writeDat.empty()) {
            return wrong("--write-dat needs the name of the file to write");
        }
        options.writeDat = raw.writeDat;
    }
    if (app.count("--input-format") > 0) {
        bool known = false;
        for (const InputFormat format : inputFormats) {
            if (raw.inputFormat == inputFormatName(format)) {
                options.inputFormat = format;
                known = true;
            }
        }
        if (!known) {
            return wrong("unknown input format '" + raw.inputFormat + "': auto, dat, text, csv or raster");
        }
    }
    if (app.count("--band") > 0) {
        std::int64_t band = 0;
        if (!parseCount(raw.band, std::numeric_limits<int>::max(), band)) {
            return wrong("--band needs a band number from 1, got '" + raw.band + "'");
        }
        options.band = static_cast<int>(band);
    }
    if (app.count("--light") > 0) {
        Point3 light;
        if (!parseLight(raw.light, light)) {
            return wrong(
                "--light needs X,Y,Z: three finite numbers whose length sqrt(X*X + Y*Y + Z*Z) is finite and "
                "not 0, got '" +
                raw.light + "'");
        }
        options.light = light;
    }
    if (app.count("--max-grid") > 0) {
        const std::size_t x = raw.maxGrid.find('x');
        GridLimit limit;
        if (x == std::string::npos ||
            !parseCount(std::string_view(raw.maxGrid).substr(0, x), Surface::maxGridPoints, limit.rows) ||
            !parseCount(std::string_view(raw.maxGrid).substr(x + 1), Surface::maxGridPoints, limit.cols)) {
            return wrong("--max-grid needs ROWSxCOLS, each from 1 to " +
                         std::to_string(Surface::maxGridPoints) + ", got '" + raw.maxGrid + "'");
        }
        options.maxGrid = limit;
    }
    if (app.count("--size") > 0) {
        std::int64_t size = 0;
        if (!parseCount(raw.size, maxFrameSize, size)) {
            return wrong("--size must be a whole number of pixels from 1 to " + std::to_string(maxFrameSize) +
                         ", got '" + raw.size + "'");
        }
        options.size = static_cast<std::int32_t>(size);
    }
    const bool demo = app.count("--demo") > 0;
    const bool animate = app.count("--animate") > 0;
    if (demo && animate) {
        return wrong("--demo and --animate cannot be combined: choose one");
    }
    options.animation = demo ? Animation::Demo : animate ? Animation::Clicks : Animation::None;
    if (options.animation != Animation::None && options.output.empty()) {
        return wrong(std::string(demo ? "--demo" : "--animate") +
                     " writes an animation: give -o OUT.gif or -o OUT.webp");
    }
    if (options.animation != Animation::None && !isAnimation(options.outputKind)) {
        return wrong(std::string(demo ? "--demo" : "--animate") + " writes an animation: the output '" +
                     options.output + "' must end in .gif or .webp");
    }
    if (options.animation == Animation::None && isAnimation(options.outputKind)) {
        return wrong("the output '" + options.output + "' is an animation: add --demo or --animate");
    }
    if (options.outputKind == OutputKind::Webp && options.size > webpMaxSide) {
        return wrong("a WebP frame is at most " + std::to_string(webpMaxSide) +
                     " pixels wide and high: choose a smaller --size, or OUT.gif");
    }
    if (app.count("--delay") > 0) {
        std::int64_t delay = 0;
        if (!animate) {
            return wrong("--delay sets the frame time of --animate");
        }
        if (!parseCount(raw.delay, maxDelay, delay)) {
            return wrong("--delay must be a whole number of milliseconds from 1 to " +
                         std::to_string(maxDelay) + ", got '" + raw.delay + "'");
        }
        options.delay = static_cast<std::uint32_t>(delay);
    }

    // --step and --reset in the order given.
    std::size_t nextStep = 0;
    std::int64_t clicksInAll = 0;
    for (const CLI::Option* option : app.parse_order()) {
        Action action;
        if (option->get_name() == "--reset") {
            // A Reset rebuilds the whole model, so it counts as one click.
            action = Action{true, cmd::Reset, 0};
            ++clicksInAll;
        } else if (option->get_name() == "--step") {
            std::string error;
            if (!parseStep(raw.steps.at(nextStep++), action, error)) {
                return wrong(error);
            }
            clicksInAll += action.clicks > 0 ? action.clicks : -action.clicks;
        } else {
            continue;
        }
        if (clicksInAll > maxClicksInAll) {
            return wrong("the steps ask for more than " + std::to_string(maxClicksInAll) + " clicks in all");
        }
        options.actions.push_back(action);
    }
    if (demo && !options.actions.empty()) {
        return wrong("--demo plays the demonstration from the default view: it takes no --step or --reset");
    }
    parsed.outcome = Parsed::Outcome::Run;
    return parsed;
}

}  // namespace morvane::cli
