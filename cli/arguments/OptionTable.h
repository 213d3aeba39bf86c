#pragma once

#include <string>
#include <vector>

#include "cli/arguments/Options.h"

namespace CLI {
class App;
}

// The options of morvane-render as CLI11 reads them, each in its group of the help, each value
// checked in the tool's words as it is read.
namespace morvane::cli {

// The options, each read into `options` as CLI11 takes it; the FILE, --format and the --step texts
// go to `file`, `format` and `steps`, the --step texts checked.
void defineOptions(CLI::App& app, Options& options, std::string& file, std::string& format,
                   std::vector<std::string>& steps);

}  // namespace morvane::cli
