#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/arguments/Options.h"
#include "grid/HeightGrid.h"
#include "grid/view/FirstView.h"

namespace morvane::cli {

// Where the steps start for an input other than a surface data file, and what is said of it.

// A surface data file, and a grid as read, are drawn as the viewer draws them: its view, its green
// underside, voids at the floor.
bool drawnAsTheViewer(const Options& options, const grid::HeightGrid& grid);

// Said once the outputs are written, with --write-dat: the clicks after which morvane.exe shows the
// written file as the first view shows the input. Empty when there is nothing to say.
std::string firstViewNote(const Options& options, const std::vector<grid::ViewStep>& steps);

// --write-dat keeps the viewer's rule for the cells without data that the picture leaves out: said
// once. Empty when there is nothing to say.
std::string voidsNote(const Options& options, const grid::HeightGrid& grid);

}  // namespace morvane::cli
