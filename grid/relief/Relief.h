#pragma once

#include <string>
#include <vector>

#include "grid/HeightGrid.h"

namespace morvane::grid {

// How the heights of an input that is not a surface data file become the surface's heights.
enum class ReliefScale {
    Fit,     // the relief spans a fixed fraction of the grid's width
    True,    // the relief in the raster's own units, where ground and heights are both metres
    AsRead,  // the heights as read, drawn by the viewer's own rule
};

struct ReliefSettings {
    ReliefScale scale = ReliefScale::Fit;
    // Multiplies the relief of Fit and True.
    double exaggeration = 1;
};

// Where mapHeights put a height: apply(h) is the surface's height of a height h as the grid held it
// before, by the same arithmetic as the grid's own heights (so a height equal to a cell's lands
// exactly where that cell did). Unchanged where nothing was mapped.
class HeightMapping {
public:
    HeightMapping() = default;
    // Heights from lowest to highest, scaled by `scale` surface units per unit of height, laid from
    // the floor at -half up (capped at 0) or from the top at half down. `halved` says that the
    // differences are taken between halves (scale then per half unit), where the whole span would
    // overflow.
    HeightMapping(double lowest, double highest, double scale, double half, bool fromTop, bool halved);
    double apply(double height) const;

private:
    enum class From { Unchanged, Floor, Top };
    From from_ = From::Unchanged;
    double lowest_ = 0;
    double highest_ = 0;
    double scale_ = 1;
    double half_ = 0;
    bool halved_ = false;
};

// Makes the grid (its voids filled) the surface that morvane-render draws and --write-dat writes,
// in two steps; AsRead leaves it as it is. A grid that is not square stays the grid it is: no cell
// is added, so no wall stands where its edge is high. `notes` gets what standard error should say.
// The result says where the heights went.
HeightMapping shapeRelief(HeightGrid& grid, const ReliefSettings& settings, std::vector<std::string>& notes);

// The steps, in order.
// Cells of unequal ground size (degrees at a latitude, a non-square pixel) made square: the
// closer-spaced side is resampled linearly to the other side's spacing, so no point is added.
void squareGroundCells(HeightGrid& grid);
// The heights of the grid mapped so that the viewer's rule draws the relief at the asked
// scale, one unit of height as tall as one cell is wide. The lowest height lies 1.6 model heights
// below the eye's default level (the deepest point of the viewer's rule), or the highest as far
// above it when the relief is taller than that: never a floor through the model's origin. Any
// finite heights, however far apart, map to finite heights.
HeightMapping mapHeights(HeightGrid& grid, const ReliefSettings& settings, std::vector<std::string>& notes);

}  // namespace morvane::grid
