#pragma once

#include <string>

#include "render/HeightGrid.h"
#include "render/Options.h"

namespace morvane::render {

// Reads the input the options name, with the reader its format asks for.
bool readInput(const Options& options, HeightGrid& grid, std::string& error);

}  // namespace morvane::render
