#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/arguments/Options.h"

// The command line of morvane-render, read with CLI11.
namespace morvane::cli {

// Caps on the clicks a command line may ask for, so that every run ends in bounded time.
constexpr std::int64_t maxClicksPerStep = 1000;
constexpr std::int64_t maxClicksInAll = 10000;

// The longest frame time of --animate: a minute.
constexpr std::int64_t maxDelay = 60000;

struct Parsed {
    enum class Outcome { Run, Help, Version, WrongUsage };
    Outcome outcome = Outcome::WrongUsage;
    std::string text;  // the help or version text, or what was wrong
    Options options;
};

// Reads the arguments after the program name.
Parsed parseArguments(const std::vector<std::string>& arguments);

}  // namespace morvane::cli
