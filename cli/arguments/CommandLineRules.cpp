/*
 * Turns the words CLI11 has read into one consistent request, or into the first complaint about
 * them. checkCommandLine runs its steps in a fixed order over a shared Options: the output's kind
 * is settled before the animation rules read it, and the animation before the actions are checked
 * against it. A step returns an empty Error to go on; a filled one ends the checks at once and
 * leaves options partly completed, so they count only when the result is empty.
 */
#include "cli/arguments/CommandLineRules.h"

#include <CLI/CLI.hpp>

#include <optional>

#include "cli/arguments/Arguments.h"
#include "cli/arguments/OptionValues.h"
#include "cli/arguments/Suggestions.h"
#include "cli/outputs/OutputKind.h"
#include "readers/FileName.h"
#include "scene/Commands.h"
#include "writers/ColourBar.h"
#include "writers/animation/WebpWriter.h"

namespace morvane::cli {

using writers::webpMaxSide;

namespace {

// The one input: FILE, or the one name after "--" (which may start with '-'). Any other word that
// starts with '-' (except "-" alone, standard input) is an option CLI11 does not know.
Error takeInput(const CLI::App& app, const std::string& file, const std::vector<std::string>& afterOptions,
                Options& options) {
    std::vector<std::string> files;
    if (app.count("FILE") > 0) {
        files.push_back(file);
    }
    // CLI11 keeps these words because defineOptions allows extras: second file names and misspelt
    // options both end up here.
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
    // The vector keeps FILE first and the names after "--" last, so "a.dat -- b.dat" is refused
    // with both names in that order.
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
        // The answer needs no test here, as the check that defineOutputOptions puts on --format
        // has refused unknown names. From here on an empty picture stands for the surface data
        // file.
        outputFormatNamed(format, picture);
        // A name is refused for its own extension only: OUT.svg with --format png fails, while a
        // name that outputKindOf finds no kind for passes with it.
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
        // The data file takes the same path as --write-dat's, and the emptied output tells
        // takeAnimation and workOfRun that there is no picture.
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
    // Used only where an animation was asked for, so the value it has with neither flag is not
    // shown.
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
    // The bar adds rows below the frame, so --size 16383 passes the check above and fails here as
    // soon as the bar has one row. The size is within webpMaxSide by now, which keeps the sum
    // small.
    if (options.outputKind == OutputKind::Webp && options.colourBar &&
        options.size + writers::colourBarHeight(options.size) > webpMaxSide) {
        return Error("a WebP frame is at most " + std::to_string(webpMaxSide) +
                     " pixels high, and --colour-bar adds " +
                     std::to_string(writers::colourBarHeight(options.size)) +
                     " rows: choose a smaller --size, or OUT.gif");
    }
    // Presence is what counts, not the value: --delay 100, the default, is refused too without
    // --animate.
    if (app.count("--delay") > 0 && !animate) {
        return Error("--delay sets the frame time of --animate");
    }
    return Error{};
}

// --step and --reset in the order given, within the cap on clicks in all.
Error takeActions(const CLI::App& app, const std::vector<std::string>& steps, Options& options) {
    // The parse order tells where a --step stood but not its text, so nextStep pairs the two
    // lists. "--step A=2 --reset --step B=-3" takes steps[0], a reset, then steps[1], and counts 2
    // + 1 + 3 = 6 clicks. The pairing holds because defineSteps lets each --step take one value
    // only.
    std::size_t nextStep = 0;
    std::int64_t clicksInAll = 0;
    for (const CLI::Option* option : app.parse_order()) {
        Action action;
        if (option->get_name() == "--reset") {
            // A Reset rebuilds the whole model, so it counts as one click.
            action = Action{true, cmd::Reset, 0};
            ++clicksInAll;
        } else if (option->get_name() == "--step") {
            // The option's check has read this text once already for its errors; this reading
            // fills the action.
            if (const Error error = readStep(steps.at(nextStep++), action)) {
                return error;
            }
            clicksInAll += action.clicks > 0 ? action.clicks : -action.clicks;
        } else {
            continue;
        }
        // Exactly 10000 clicks still pass: ten steps of 1000 are accepted, and a --reset after
        // them is refused.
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

}  // namespace

Error checkCommandLine(const CLI::App& app, const std::string& file,
                       const std::vector<std::string>& afterOptions, const std::string& format,
                       const std::vector<std::string>& steps, Options& options) {
    if (const Error error = takeInput(app, file, afterOptions, options)) {
        return error;
    }
    // Counts the options as given, since takeOutputKind has yet to move a .dat output over to
    // writeDat.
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

}  // namespace morvane::cli
