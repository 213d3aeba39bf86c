/*
 * Turns the command line into an outcome (run, help, version or wrong usage) and, for a run, the
 * options with their ordered actions. CLI11 splits the arguments into a Raw, then parseArguments
 * checks file, output and steps in that order and stops at the first error. One description of the
 * options serves both parsing and help, so the two agree.
 */
#include "render/Arguments.h"

#include <CLI/CLI.hpp>

#include <string_view>

#include "render/OutputKind.h"
#include "scene/Commands.h"

namespace morvane::render {

namespace {

constexpr const char* program = "morvane-render";

// N of OPERATION=N: an optional sign and decimal digits (leading zeros allowed), not zero, at most
// the cap of one step.
bool parseClicks(std::string_view text, std::int64_t& clicks) {
    // At most one sign is taken off, so "+-5" fails at the second sign and a lone "-" fails as
    // empty. "-12" sets negative, builds 1 and then 12, and gives -12. The caller's clicks are
    // written only on success.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long run of digits is refused before value can overflow,
        // while leading zeros cost nothing.
        if (value > maxClicksPerStep) {
            return false;
        }
    }
    if (value == 0) {
        return false;
    }
    clicks = negative ? -value : value;
    return true;
}

// Splits at the first '=', so in "A=2=3" the count is "2=3", which parseClicks refuses. The name
// must equal a menu text exactly, case included. On failure error is set and the command is left
// as it was.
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

// The names and limits come from the same table and constants that parseStep and parseArguments
// check against, so the help follows any change to them.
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
        ".\n"
        "\n"
        "FILE is the surface data file. A FILE that starts with '-' is still read as the file; put\n"
        "'--' before one that starts with '--'.\n"
        "\n"
        "Exit status: 0 when the picture was written, 1 when an input or output failed, 2 for a wrong\n"
        "option.\n";
    return text;
}

// Everything the command line holds, before it is checked.
struct Raw {
    std::string file;
    std::string output;
    std::vector<std::string> steps;
};

// The options keep references to raw's fields and fill them during parsing, so raw must live as
// long as app is used.
void describe(CLI::App& app, Raw& raw) {
    app.description(
        "Draws the height grid FILE as the viewer shows it after the given clicks, applied in the\n"
        "order given, and writes the 750 x 750 frame as a picture chosen by OUT's extension.");
    app.add_option("FILE", raw.file, "the surface to draw")->type_name("");
    app.add_option("-o", raw.output, "the picture to write: OUT.png or OUT.svg")->type_name("OUT");
    // An option bound to a vector would otherwise go on taking the arguments after it; with one
    // value for each --step, a FILE that follows is left for the positional.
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
        // CallForHelp derives from ParseError, so it has to be caught first or a request for help
        // would be reported as wrong usage.
        parsed.outcome = Parsed::Outcome::Help;
        parsed.text = app.help();
        return parsed;
    } catch (const CLI::ParseError& error) {
        return wrong(error.what());
    }
    // Tested before the checks for a file and an output, so --version works alone.
    if (app.count("--version") > 0) {
        parsed.outcome = Parsed::Outcome::Version;
        parsed.text = std::string(program) + " " + MORVANE_VERSION + "\n";
        return parsed;
    }

    Options& options = parsed.options;
    // Gathers the FILE that CLI11 matched and the extras it could not place, so a name like
    // "-a.xyz" counts as a file and a second file is reported with both names.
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
    if (app.count("-o") == 0) {
        return wrong("no output given (-o OUT.png or -o OUT.svg)");
    }
    options.output = raw.output;
    // Sets options.outputKind as well as checking the extension.
    if (!outputKindOf(options.output, options.outputKind)) {
        return wrong("the output '" + options.output + "' must end in " + outputExtensions());
    }

    // --step and --reset in the order given.
    std::size_t nextStep = 0;
    std::int64_t clicksInAll = 0;
    // parse_order names an option once for each time it was given, while raw.steps holds only the
    // values of --step, so nextStep moves on at --step alone. "--step A=2 --reset --step B=-3"
    // pairs A with value 0 and B with value 1, and gives three actions in that order.
    for (const CLI::Option* option : app.parse_order()) {
        if (option->get_name() == "--reset") {
            options.actions.push_back(Action{true, cmd::Reset, 0});
        } else if (option->get_name() == "--step") {
            Action action;
            std::string error;
            if (!parseStep(raw.steps.at(nextStep++), action, error)) {
                return wrong(error);
            }
            // Left clicks count by their size, so 2 and -3 make 5 and do not cancel out. Checking
            // after each step keeps the sum within one step's cap of the limit.
            clicksInAll += action.clicks > 0 ? action.clicks : -action.clicks;
            if (clicksInAll > maxClicksInAll) {
                return wrong("the steps ask for more than " + std::to_string(maxClicksInAll) +
                             " clicks in all");
            }
            options.actions.push_back(action);
        }
    }
    parsed.outcome = Parsed::Outcome::Run;
    return parsed;
}

}  // namespace morvane::render
