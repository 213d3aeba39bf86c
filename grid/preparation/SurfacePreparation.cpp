/*
 * Takes a grid that has been read to one ready for drawing, with its colour range, its light and
 * the notes for the user. settleGrid goes before shapeSurface, since the height range taken there
 * counts on voids being filled. Both add to the caller's notes, each prefixed with the surface's
 * name. A grid that carries its own light skips shaping and gets no sea level.
 */
#include "grid/preparation/SurfacePreparation.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "grid/VoidCells.h"

namespace morvane::grid {

namespace {

// Whether every height of the grid is the same.
bool isFlat(const HeightGrid& grid) {
    const auto& heights = grid.heights;
    // No unequal neighbours means one height throughout; an empty grid passes too, so the caller
    // checks the size first.
    return std::adjacent_find(heights.begin(), heights.end(), std::not_equal_to<>()) == heights.end();
}

}  // namespace

Error settleGrid(const std::string& name, HeightGrid& grid, std::vector<std::string>& notes) {
    if (grid.rowFactor > 1 || grid.colFactor > 1) {
        notes.push_back(name + ": reduced " + std::to_string(grid.sourceRows) + " x " +
                        std::to_string(grid.sourceCols) + " to " + std::to_string(grid.rows) + " x " +
                        std::to_string(grid.cols) + " by averaging blocks of " +
                        std::to_string(grid.rowFactor) + " x " + std::to_string(grid.colFactor) + " cells");
    }
    // Filled before the flatness test: NaN is unequal even to itself, so one void would hide a
    // flat surface.
    if (const Error error = fillVoidCells(grid)) {
        return Error(name + ": " + error.message());
    }
    if (grid.rows >= 2 && grid.cols >= 2 && isFlat(grid)) {
        char height[32];
        std::snprintf(height, sizeof height, "%g", grid.heights.front());
        notes.push_back(name + ": the surface is flat: every height is " + height);
    }
    return Error{};
}

ShapedSurface shapeSurface(const std::string& name, HeightGrid& grid, const ReliefSettings& relief,
                           bool firstView, std::vector<std::string>& notes) {
    ShapedSurface shaped;
    // Taken before shapeRelief gets the grid, because colourPlaceOf puts these bounds through the
    // mapping and needs them in units as read.
    shaped.asRead = rangeAsRead(grid);
    if (!grid.light) {
        std::vector<std::string> shaping;
        shaped.mapping = shapeRelief(grid, relief, shaping);
        for (const std::string& note : shaping) {
            notes.push_back(name + ": " + note);
        }
        if (firstView && relief.scale != ReliefScale::AsRead && grid.rows >= 2 && grid.cols >= 2) {
            turnNorthAway(grid);
            shaped.firstView = firstViewSteps(grid);
        }
    }
    shaped.place = colourPlaceOf(grid, shaped.asRead, shaped.mapping);
    return shaped;
}

// The grid's own light wins over the one asked for.
Point3 lightOf(const HeightGrid& grid, std::optional<Point3> asked) {
    return grid.light ? *grid.light : asked.value_or(defaultLight);
}

std::string nothingToDrawNote(const std::string& name, const HeightGrid& grid) {
    if (grid.rows >= 2 && grid.cols >= 2) {
        return {};
    }
    return "nothing to draw: " + name + " gives " + std::to_string(grid.rows) + " x " +
           std::to_string(grid.cols) + " points, and a surface needs at least 2 x 2; the picture is blank";
}

ColourPlace colourPlaceOf(const HeightGrid& grid, HeightRange asRead, const HeightMapping& mapping) {
    if (grid.light) {
        return {heightRange(grid), std::nullopt};
    }
    // Sea level is 0 as read, so it goes through the same mapping as the bounds.
    return {{mapping.apply(asRead.lowest), mapping.apply(asRead.highest)}, mapping.apply(0)};
}

HeightRange rangeAsRead(const HeightGrid& grid) {
    // Averaging narrows the range: a block of 10, 20, 30 and 40 becomes 25, while sourceRange
    // still holds 10 to 40.
    if (grid.sourceRange) {
        return {grid.sourceRange->lowest, grid.sourceRange->highest};
    }
    return heightRange(grid);
}

}  // namespace morvane::grid
