/*
 * Builds the text of --help from the options defined in the CLI11 app, the table of operations and
 * some fixed prose. helpText asks the argument parser for it as a command line with --help would,
 * and helpOf does the layout: usage lines, one block per help group, the operations, notes and
 * examples. Names, types and descriptions are read from the options themselves, so an option added
 * to the app shows up without a change here. Running prose goes through wrapped, while the usage
 * lines and examples carry their own line breaks.
 */
#include "cli/arguments/Usage.h"

#include <CLI/CLI.hpp>

#include <string_view>

#include "cli/arguments/Arguments.h"
#include "cli/arguments/Options.h"
#include "scene/Commands.h"

namespace morvane::cli {

namespace {

// A line may fill all 80 columns. Widths are counted in bytes, so a character outside ASCII takes
// more than one.
constexpr std::size_t width = 80;

// Where the options' descriptions start, so that each line fits in 80 columns.
constexpr std::size_t optionColumn = 26;

// `text` in lines of at most 80 columns, each after `indent` blanks but the first, which continues
// a line already `column` wide.
std::string wrapped(std::string_view text, std::size_t column, std::size_t indent) {
    // `first` means that the next word starts a line and takes no blank before it. It is set again
    // after each break, so a word too long for a line stands whole on its own line and runs past
    // the width instead of being split.
    std::string out;
    bool first = true;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // The 1 is the blank before the word: from column 70 a word of 9 letters still fits (80),
        // and one of 10 moves to the next line.
        if (!first && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            first = true;
        }
        if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
    return out;
}

// "  --size N                draw N x N pixels ...": the name and value, then the description at
// the option column, or on the next line for a long name.
std::string optionLine(const CLI::Option& option) {
    // The second argument asks for all names of the option, which CLI11 joins with a bare comma;
    // the replacement below turns "-o,--output" into "-o, --output".
    std::string name = option.get_name(false, true);
    if (const std::size_t comma = name.find(','); comma != std::string::npos) {
        name.replace(comma, 1, ", ");
    }
    if (!option.get_type_name().empty()) {
        name += " " + option.get_type_name();
    }
    std::string line = "  " + name;
    // At least two blanks must part the name from its description. A name part 24 wide still fits
    // before column 26, and one of 25 sends the description to the next line. This test also keeps
    // the subtraction below from wrapping round, as the sizes are unsigned.
    if (line.size() + 2 > optionColumn) {
        line += "\n" + std::string(optionColumn, ' ');
    } else {
        line += std::string(optionColumn - line.size(), ' ');
    }
    return line + wrapped(option.get_description(), optionColumn, optionColumn) + "\n";
}

// Whether the option names one of the groups of --help; one that names none is listed under other,
// never left out.
bool isHelpGroup(const CLI::Option& option) {
    for (const char* group : helpGroups) {
        if (option.get_group() == group) {
            return true;
        }
    }
    return false;
}

// The names and both limits come from the constants that the parser of --step uses, so the help
// follows them when they change. A continued line of names is indented by 2, and the explanation
// starts on a line of its own.
std::string operationLines() {
    std::string text = "OPERATION is one of:";
    for (const OperationName& operation : operations) {
        text += std::string(" ") + operation.menuText;
    }
    return wrapped(text, 0, 2) + "\n" +
           wrapped(
               "N > 0 gives N right clicks (one step up each), N < 0 gives -N left clicks (one step down "
               "each), at most " +
                   std::to_string(maxClicksPerStep) + " a step and " + std::to_string(maxClicksInAll) +
                   " in all.",
               0, 0) +
           "\n";
}

}  // namespace

// The parser sets up the app, whose help is laid out by helpOf, so helpOf must not call this
// function in turn.
std::string helpText() {
    return parseArguments({"--help"}).text;
}

std::string helpOf(const CLI::App& app) {
    const std::string program = app.get_name();
    std::string text = "usage: " + program + " FILE -o OUT [OPTION]... [--step OPERATION=N | --reset]...\n" +
                       "       " + program + " FILE -o OUT.gif|OUT.webp --demo|--animate [OPTION]...\n" +
                       "       " + program + " --help | --version\n" +
                       wrapped(
                           "Draws the height grid FILE as the viewer shows it after the given clicks, in the "
                           "order given, and writes the frame (" +
                               std::to_string(defaultFrameSize) + " x " + std::to_string(defaultFrameSize) +
                               " unless --size) as the picture, animation, web page or surface data file "
                               "that OUT's extension or --format names.",
                           0, 0) +
                       "\n";
    // The order of helpGroups gives the order of the blocks, and a heading is printed even when no
    // option falls under it. Within a block the options keep the order in which the app returns
    // them.
    for (const char* group : helpGroups) {
        text += std::string("\n") + group + ":\n";
        for (const CLI::Option* option : app.get_options()) {
            // The string_view makes the comparison with "other" one of text; two plain C strings
            // would compare their addresses.
            if (option->get_group() == group ||
                (group == std::string_view("other") && !isHelpGroup(*option))) {
                text += optionLine(*option);
            }
        }
    }
    text += "\n" + operationLines() + "\n" +
            wrapped(
                "Inputs other than a surface data file start at the first view: from the south, 30 "
                "degrees up, north away, centred and as large as fits (--write-dat says which --steps "
                "show it in morvane.exe); cells without data are left out; the relief is fitted to the "
                "data, said as times true relief; terrain takes 0 as sea level in any unit, blue only "
                "below it; the bar spans the heights as read, before a reduction.",
                0, 0) +
            "\n" +
            wrapped("'man " + program +
                        "' explains every option, the inputs and how they are shaped, the limits, the "
                        "environment and the exit status.",
                    0, 0) +
            "\n";
    // The examples are not wrapped: wrapped counts a line break as part of a word, so its columns
    // would be wrong from there on, and a command must not be broken without its backslash.
    text +=
        "\n"
        "examples:\n"
        "  " +
        program +
        " surf40.dat -o hills.png --step RotateObserverElevation=5 \\\n"
        "      --step Zoom=2\n"
        "  " +
        program +
        " dem.tif -o dem.png --colour terrain --colour-bar\n"
        "  " +
        program +
        " scan.csv -o scan.dat     # a surface data file for the viewer\n"
        "  " +
        program +
        " surf40.dat -o demo.webp --demo --size 480\n"
        "  cat surf40.dat | " +
        program + " - -o - --format png > hills.png\n";
    return text;
}

}  // namespace morvane::cli
