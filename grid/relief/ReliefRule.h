#pragma once

#include <optional>
#include <string>

#include "grid/HeightGrid.h"

// The relief that --relief fit draws, read from the data: steep enough that the terrain's shape
// shows, never so steep that rough ground or noise stands up as a field of needles.
namespace morvane::grid {

// The share of the grid's steps between neighbouring points, the steepest of them, that the rule
// lays at no more than steepSlope (a rise of one cell width per cell).
constexpr double steepShare = 0.02;
constexpr double steepSlope = 1;
// The tallest relief the rule draws, as a fraction of the grid's longer side.
constexpr double reliefCap = 0.25;
// The most steps the rule reads: a grid with more is read at an even stride.
constexpr std::int64_t mostSteps = std::int64_t{1} << 20;

// A cell's ground size along a row (between columns) and along a column (between rows), in metres
// where the units say so, else in the ground's own units.
struct CellSize {
    double alongRow;
    double alongColumn;
};
CellSize groundCellSize(const GroundCells& ground);

// A cell's width in metres (the mean of its two sides), where the ground is metres or degrees and
// the heights metres.
std::optional<double> metresPerCell(const HeightGrid& grid);

// What standard error says of heights taken as metres beyond any on Earth (the highest peak is
// 8849 m, the deepest trench 10994 m): most likely in another unit; empty for the others.
std::string unearthlyHeights(const HeightGrid& grid);

// The relief, in cell widths, and what standard error says of it.
struct FittedRelief {
    double relief = 0;
    std::string note;
};

// The rule for a grid whose heights run from lowest to highest: the relief at which the steepest
// steepShare of its (non-zero) steps rise at most steepSlope, at least the true relief where the
// units give one, at most reliefCap of the longer side; times the exaggeration.
FittedRelief fitRelief(const HeightGrid& grid, double lowest, double highest, double exaggeration);

}  // namespace morvane::grid
