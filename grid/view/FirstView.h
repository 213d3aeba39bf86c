#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid/HeightGrid.h"
#include "scene/Scene.h"

namespace morvane::grid {

// The first view of an input that is not a surface data file: the whole surface seen from the
// south, 30 degrees above, north away and east to the right (the default view of matplotlib's
// plot_surface and gnuplot's splot for x east, y north), centred and as large as fits. It is made
// of the viewer's own clicks from its default view, so that morvane.exe shows the same view of the
// surface data file written from the grid after the same steps.

// One step of clicks, as --step gives it: > 0 right clicks, < 0 left clicks.
struct ViewStep {
    std::int32_t command = 0;
    std::int64_t clicks = 0;
};

// The observer's turn up, in clicks of 5 degrees.
constexpr std::int64_t firstViewElevationClicks = 6;

// Turns a grid whose rows run from south to north and whose columns run from west to east (a raster
// as the readers give it, XYZ, matrix text as gnuplot's matrix reads it) so that the viewer's default
// view, which looks along the rows from the last column's side, has north away and east on the
// right: row r of the result is column r of the grid, its column c the grid's row rows - 1 - c. The
// void cells, the ground cells' sizes and the reduction's blocks turn with it.
void turnNorthAway(HeightGrid& grid);

// The steps from the viewer's default view of the grid's model (as buildModel builds it at the
// view's size) to the first view: the observer's turn up, the zoom (a right-click run, then a
// left-click one, whose factors 1.1 and 0.9 together come within 3 % of the largest that fits),
// then the move in depth that brings the middle of the model to where the observer looks, and the
// moves across and up that centre it in the frame. None for a grid of less than 2 x 2 points.
std::vector<ViewStep> firstViewSteps(const HeightGrid& grid);

// The Scene's view back at the viewer's default, then the steps clicked as the menu and the mouse
// click them, the triangles brought up to date once at the end; the operation chosen before is
// kept.
void clickFirstView(const std::vector<ViewStep>& steps, Scene& scene);

// The steps as morvane-render's options: "--step RotateObserverElevation=6 --step Zoom=3".
std::string stepOptions(const std::vector<ViewStep>& steps);

}  // namespace morvane::grid
