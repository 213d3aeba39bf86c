#pragma once

#include <string>

namespace CLI {
class App;
}

// The usage text of morvane-render: what --help prints, and what follows a wrong option. The long
// explanations are the man page's.
namespace morvane::cli {

// The groups of --help, in order: each option names its group where it is defined.
inline constexpr const char* helpGroups[] = {"input", "view", "output", "animation", "other"};

// The text of --help: the usage lines, the options by group, the operations and a few examples.
std::string helpText();

// The same, laid out from the options `app` defines (CLI11's help calls it).
std::string helpOf(const CLI::App& app);

}  // namespace morvane::cli
