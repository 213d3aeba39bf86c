#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "grid/HeightGrid.h"

namespace morvane::grid {

// At most this many rows and columns: the grid is reduced to fit before the model is built.
struct GridLimit {
    std::int64_t rows = 0;
    std::int64_t cols = 0;
};

// How a grid that is too large for the model is made smaller: every block of rowFactor x colFactor
// cells becomes one cell holding the mean of the block's valid heights (the blocks of the last row
// and column may be cut short and average the cells they have). A block without a valid height is
// void. The mean of finite heights is finite, even where their plain sum would overflow. Factors
// of 1 keep every height as it is, bit for bit.
struct Reduction {
    std::int64_t rowFactor = 1;
    std::int64_t colFactor = 1;
    bool reduces() const { return rowFactor > 1 || colFactor > 1; }
};

// The factor of blocks along a side of `count` lines, lowered where `factor` would leave one line of
// two or more: such a side keeps two, or it has no triangle to draw.
std::int64_t factorKeepingTwo(std::int64_t count, std::int64_t factor);

// The smallest factors that bring a rows x cols grid within `limit` (when given) and within the
// model's bound on grid points (the same factor on both sides for the bound, to keep the shape,
// except that a side of two lines or more keeps at least two unless the limit asks for fewer: the
// other side is then reduced alone as far as the bound needs).
Reduction reductionFor(std::int64_t rows, std::int64_t cols, const std::optional<GridLimit>& limit);

// Takes the source grid row by row, in order, and gives the reduced grid. Holds only the reduced
// grid, never the source.
class BlockAverager {
public:
    BlockAverager(std::int64_t rows, std::int64_t cols, Reduction reduction);

    // One source row of `cols` heights; values that are not finite are void.
    void addRow(const double* row);
    // The next `count` heights of a source row given in parts, in order from column 0, for rows too
    // wide to hold at once; a block's sum is the same as from the whole row.
    void addRowPart(const double* part, std::int64_t count);
    // Without a reduction: room in the grid itself for the next `count` source rows, to be written
    // there whole and then taken with takeRows, as addRow would take them, without a copy.
    double* rowsRoom(std::int64_t count);
    void takeRows(std::int64_t count);
    // The reduced grid's counts and heights (void cells are NaN), and the range of the source's
    // valid heights when the grid has none from an earlier reduction; its light is left as it was.
    void finish(HeightGrid& grid);
    // As finish, and the source's counts given when made as the grid's: for a reader, whose file the
    // rows came from (a second reduction keeps the counts of the file).
    void finishWithSource(HeightGrid& grid);

private:
    std::int64_t rows_;
    std::int64_t cols_;
    Reduction reduction_;
    std::int64_t outRows_;
    std::int64_t outCols_;
    std::int64_t row_ = 0;              // source rows taken so far
    HeightGrid::Heights sums_;          // given a value when made (assign, push_back): not cleared
    std::vector<double> scaledSums_;    // the sums scaled down, for those that overflow
    std::vector<std::int64_t> counts_;  // empty when the factors are 1
    // The row given in parts: the columns taken so far, and the sums and count of the part of the
    // row in the block they end in.
    std::int64_t partCol_ = 0;
    double blockSum_ = 0;
    double blockScaledSum_ = 0;
    std::int64_t blockCount_ = 0;
    // The valid heights' range, taken while reducing.
    bool anyValid_ = false;
    double lowest_ = 0;
    double highest_ = 0;
    void see(double height);
};

}  // namespace morvane::grid

namespace morvane::grid {

// Reduces a grid held in memory, as the readers that stream do on the way.
void reduceGrid(HeightGrid& grid, const std::optional<GridLimit>& limit);

}  // namespace morvane::grid
