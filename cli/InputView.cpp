/*
 * Decides whether an input is drawn by the viewer's rules, and words the two notes that explain
 * how a file written with --write-dat differs from the picture.
 */
#include "cli/InputView.h"

#include "grid/VoidCells.h"

namespace morvane::cli {

bool drawnAsTheViewer(const Options& options, const grid::HeightGrid& grid) {
    // A grid with its own light counts as a surface data file, whatever relief was asked for.
    return grid.light.has_value() || options.relief.scale == grid::ReliefScale::AsRead;
}

std::string firstViewNote(const Options& options, const std::vector<grid::ViewStep>& steps) {
    if (steps.empty() || options.writeDat.empty()) {
        return {};
    }
    return options.input + ": first view: from the south, " +
           std::to_string(grid::firstViewElevationClicks * 5) +
           " degrees up, north away; morvane.exe shows " +
           (options.writeDat == standardStream ? "the surface data file" : "'" + options.writeDat + "'") +
           " so after " + grid::stepOptions(steps);
}

std::string voidsNote(const Options& options, const grid::HeightGrid& grid) {
    const std::int64_t voids = grid::voidCount(grid);
    // Drawn as the viewer draws, the picture has its voids at the floor too, so there is no
    // difference to tell.
    if (options.writeDat.empty() || voids == 0 || drawnAsTheViewer(options, grid)) {
        return {};
    }
    return options.input + ": --write-dat: the " + std::to_string(voids) +
           (voids == 1 ? " cell without data lies" : " cells without data lie") +
           " at the lowest height, as a surface data file has no voids; the picture leaves them out";
}

}  // namespace morvane::cli
