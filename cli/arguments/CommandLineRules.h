#pragma once

#include <string>
#include <vector>

#include "cli/arguments/Options.h"
#include "errors/Error.h"

namespace CLI {
class App;
}

// The rules of morvane-render's command line that span options, checked once CLI11 has read each
// option: the one input, the output's kind, the animations and the steps in their order.
namespace morvane::cli {

// Checks the command line `app` has read and completes `options`: the input from `file` or the
// words after "--" (`afterOptions`), the kind of -o by `format` or its name, and the actions from
// the --step texts `steps` and --reset in the order given.
Error checkCommandLine(const CLI::App& app, const std::string& file,
                       const std::vector<std::string>& afterOptions, const std::string& format,
                       const std::vector<std::string>& steps, Options& options);

}  // namespace morvane::cli
