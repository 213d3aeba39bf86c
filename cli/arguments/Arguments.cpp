#include "cli/arguments/Arguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "cli/arguments/CommandLineRules.h"
#include "cli/arguments/OptionTable.h"
#include "cli/arguments/OptionValues.h"
#include "cli/arguments/Suggestions.h"
#include "errors/Error.h"
#include "morvane/Version.h"

namespace morvane::cli {

namespace {

constexpr const char* program = "morvane-render";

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
