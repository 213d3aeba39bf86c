#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/Point3.h"
#include "memory/FreshPages.h"

namespace morvane::grid {

// Where a raster's cells lie on the ground, as its geotransform and coordinate system say.
struct GroundCells {
    enum class Units { Unknown, Metres, Degrees };
    // A cell's ground size between columns (along a row) and between rows (along a column), both
    // positive, in the units below; a reduced grid's cells are the blocks' sizes.
    double width = 1;
    double height = 1;
    Units units = Units::Unknown;
    // The grid's mean latitude in degrees, when the units are degrees.
    double meanLatitude = 0;
    // Whether the heights are metres too (a vertical unit the coordinate system or the band
    // gives, or none given beside metres or degrees on the ground).
    bool heightsInMetres = false;
};

// A grid of heights as one of the readers gives it, before the model is built from it.
struct HeightGrid {
    // Not cleared when made: the readers write every height they keep, and the memory is first
    // touched where they are written, on several cores when they are read so.
    using Heights = std::vector<double, UnclearedAllocator<double>>;

    // As the input states them; a count of 0 or less leaves the grid without heights.
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    // Row by row, rows x cols of them when both counts are above 0.
    Heights heights;
    // The light vector the input carries; inputs without one leave it empty.
    std::optional<Point3> light;
    // The size of the grid in the input, before any reduction.
    std::int64_t sourceRows = 0;
    std::int64_t sourceCols = 0;
    // The blocks of source cells averaged into one cell; 1 x 1 when the grid was not reduced.
    std::int64_t rowFactor = 1;
    std::int64_t colFactor = 1;
    // The lowest and highest valid height of the source where a reduction averaged them into
    // blocks (the reduced grid's range is narrower); empty when no reduction saw the source.
    struct SourceRange {
        double lowest = 0;
        double highest = 0;
    };
    std::optional<SourceRange> sourceRange;
    // Rasters with a geotransform say where their cells lie; text inputs leave it empty. The
    // raster reader hands the grid over in the one order that draws the terrain as it lies,
    // whatever the raster's own order.
    std::optional<GroundCells> ground;
    // The cells without data, 1 each, row by row as the heights: kept by fillVoidCells when it
    // fills them, so that the triangles they touch can be left out; empty when there are none.
    std::vector<std::uint8_t> voids;

    bool empty() const { return rows <= 0 || cols <= 0; }
    double& at(std::int64_t row, std::int64_t col) {
        return heights[static_cast<std::size_t>(row * cols + col)];
    }
    double at(std::int64_t row, std::int64_t col) const {
        return heights[static_cast<std::size_t>(row * cols + col)];
    }
};

}  // namespace morvane::grid
