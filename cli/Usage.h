#pragma once

#include <string>

// The usage text of morvane-render: what --help prints, and what follows a wrong option.
namespace morvane::cli {

// The text of --help: usage, every option, the operations and the rules the options follow.
std::string helpText();

// The paragraph above the options.
std::string usageDescription();

// The text below the options: the operations, the animations, the inputs, the limits, the exit
// status.
std::string usageFooter();

}  // namespace morvane::cli
