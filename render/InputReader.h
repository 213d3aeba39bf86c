#pragma once

#include <string>

#include "render/HeightGrid.h"
#include "render/Options.h"
#include "render/ReadSettings.h"

namespace morvane::render {

// Reads the input the options name, with the reader its format asks for, reduced to fit the
// model and the --max-grid limit.
bool readInput(const Options& options, const ReadSettings& settings, HeightGrid& grid, std::string& error);

}  // namespace morvane::render
