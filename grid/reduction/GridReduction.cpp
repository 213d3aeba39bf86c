#include "grid/reduction/GridReduction.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "surface/Surface.h"

namespace morvane::grid {

namespace {

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// Powers of two that scale a sum out of reach of overflow and back without changing its rounding:
// even 2^53 heights near the largest double sum to far below it once scaled.
const double scaleDown = std::ldexp(1.0, -600);
const double scaleUp = std::ldexp(1.0, 600);

}  // namespace

std::int64_t factorKeepingTwo(std::int64_t count, std::int64_t factor) {
    return count >= 2 && ceilDiv(count, factor) < 2 ? ceilDiv(count, 2) : factor;
}

Reduction reductionFor(std::int64_t rows, std::int64_t cols, const std::optional<GridLimit>& limit) {
    Reduction r;
    if (rows <= 0 || cols <= 0) {
        return r;
    }
    if (limit) {
        r.rowFactor = ceilDiv(rows, limit->rows);
        r.colFactor = ceilDiv(cols, limit->cols);
    }
    // The common factor that brings the points within the bound; the reduced counts shrink as it
    // grows, so the first one found is the smallest.
    std::int64_t f = 1;
    while (ceilDiv(rows, std::max(f, r.rowFactor)) * ceilDiv(cols, std::max(f, r.colFactor)) >
           Surface::maxGridPoints) {
        ++f;
    }
    const Reduction limited = r;
    r.rowFactor = std::max(f, r.rowFactor);
    r.colFactor = std::max(f, r.colFactor);
    // Square blocks that take a long grid's short side down to one line leave no triangle: that side
    // keeps two lines (unless the limit asks for one) and the long side is reduced the more.
    const auto keepTwo = [](std::int64_t count, std::int64_t& factor, std::int64_t limitFactor,
                            std::int64_t otherCount, std::int64_t& otherFactor, std::int64_t otherLimit) {
        const std::int64_t kept = std::max(limitFactor, factorKeepingTwo(count, factor));
        if (kept == factor || ceilDiv(count, limitFactor) < 2) {
            return;
        }
        factor = kept;
        const std::int64_t lines = ceilDiv(count, factor);
        otherFactor = std::max(otherLimit, ceilDiv(otherCount, Surface::maxGridPoints / lines));
    };
    keepTwo(rows, r.rowFactor, limited.rowFactor, cols, r.colFactor, limited.colFactor);
    keepTwo(cols, r.colFactor, limited.colFactor, rows, r.rowFactor, limited.rowFactor);
    return r;
}

BlockAverager::BlockAverager(std::int64_t rows, std::int64_t cols, Reduction reduction)
    : rows_(rows),
      cols_(cols),
      reduction_(reduction),
      outRows_(ceilDiv(rows, reduction.rowFactor)),
      outCols_(ceilDiv(cols, reduction.colFactor)) {
    const auto cells = static_cast<std::size_t>(outRows_ * outCols_);
    if (reduction_.reduces()) {
        sums_.assign(cells, 0.0);
        scaledSums_.assign(cells, 0.0);
        counts_.assign(cells, 0);
    } else {
        sums_.reserve(cells);
    }
}

void BlockAverager::see(double height) {
    lowest_ = anyValid_ ? std::min(lowest_, height) : height;
    highest_ = anyValid_ ? std::max(highest_, height) : height;
    anyValid_ = true;
}

void BlockAverager::addRow(const double* row) {
    if (!reduction_.reduces()) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::int64_t j = 0; j < cols_; ++j) {
            sums_.push_back(std::isfinite(row[j]) ? row[j] : nan);
        }
        ++row_;
        return;
    }
    // Each block's part of this row is summed apart, then added to the block's sum.
    const std::int64_t out = row_ / reduction_.rowFactor * outCols_;
    const std::int64_t width = reduction_.colFactor;
    for (std::int64_t block = 0; block < outCols_; ++block) {
        const std::int64_t first = block * width;
        const std::int64_t last = std::min(first + width, cols_);
        double sum = 0;
        std::int64_t count = 0;
        for (std::int64_t j = first; j < last; ++j) {
            if (std::isfinite(row[j])) {
                sum += row[j];
                ++count;
                see(row[j]);
            }
        }
        // The same sum scaled down, for a block whose plain sum overflows; exact unless the
        // part of the row overflowed itself, which is then summed again scaled cell by cell.
        double scaled = sum * scaleDown;
        if (!std::isfinite(sum)) {
            scaled = 0;
            for (std::int64_t j = first; j < last; ++j) {
                if (std::isfinite(row[j])) {
                    scaled += row[j] * scaleDown;
                }
            }
        }
        const auto cell = static_cast<std::size_t>(out + block);
        sums_[cell] += sum;
        scaledSums_[cell] += scaled;
        counts_[cell] += count;
    }
    ++row_;
}

double* BlockAverager::rowsRoom(std::int64_t count) {
    const std::size_t at = sums_.size();
    sums_.resize(at + static_cast<std::size_t>(count * cols_));
    return sums_.data() + at;
}

void BlockAverager::takeRows(std::int64_t count) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto first = sums_.end() - static_cast<std::ptrdiff_t>(count * cols_);
    std::replace_if(
        first, sums_.end(), [](double h) { return !std::isfinite(h); }, nan);
    row_ += count;
}

void BlockAverager::addRowPart(const double* part, std::int64_t count) {
    if (!reduction_.reduces()) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::int64_t j = 0; j < count; ++j) {
            sums_.push_back(std::isfinite(part[j]) ? part[j] : nan);
        }
        partCol_ += count;
        if (partCol_ >= cols_) {
            partCol_ = 0;
            ++row_;
        }
        return;
    }
    // Each height goes on the running sum of its block's part of the row, in column order, as in
    // addRow; the scaled sum is kept cell by cell too, for a part whose plain sum overflows, since
    // no part of the row stays to sum again. A block's part is added to the block once its last
    // column is in, so only the block being taken is held.
    std::int64_t j = 0;
    while (j < count && row_ < rows_) {
        const std::int64_t blockEnd =
            std::min((partCol_ / reduction_.colFactor + 1) * reduction_.colFactor, cols_);
        const std::int64_t last = std::min(count, j + (blockEnd - partCol_));
        double sum = blockSum_;
        double scaled = blockScaledSum_;
        std::int64_t valid = blockCount_;
        for (std::int64_t k = j; k < last; ++k) {
            if (std::isfinite(part[k])) {
                sum += part[k];
                scaled += part[k] * scaleDown;
                ++valid;
                see(part[k]);
            }
        }
        partCol_ += last - j;
        j = last;
        if (partCol_ < blockEnd) {
            blockSum_ = sum;
            blockScaledSum_ = scaled;
            blockCount_ = valid;
            break;
        }
        // As addRow takes it: the plain sum scaled where it is finite, so that a row given in parts
        // averages to the same bits as the row given whole.
        const std::int64_t out = row_ / reduction_.rowFactor * outCols_;
        const auto cell = static_cast<std::size_t>(out + (blockEnd - 1) / reduction_.colFactor);
        sums_[cell] += sum;
        scaledSums_[cell] += std::isfinite(sum) ? sum * scaleDown : scaled;
        counts_[cell] += valid;
        blockSum_ = 0;
        blockScaledSum_ = 0;
        blockCount_ = 0;
        if (partCol_ == cols_) {
            partCol_ = 0;
            ++row_;
        }
    }
}

void BlockAverager::finish(HeightGrid& grid) {
    grid.rows = outRows_;
    grid.cols = outCols_;
    grid.rowFactor = reduction_.rowFactor;
    grid.colFactor = reduction_.colFactor;
    if (reduction_.reduces()) {
        for (std::size_t i = 0; i < sums_.size(); ++i) {
            const auto count = static_cast<double>(counts_[i]);
            if (counts_[i] == 0) {
                sums_[i] = std::numeric_limits<double>::quiet_NaN();
            } else if (std::isfinite(sums_[i])) {
                sums_[i] = sums_[i] / count;
            } else {
                // Finite heights whose sum overflowed: their mean lies between them, so it is
                // finite; a rounding past the largest double is taken back to it.
                const double mean = scaledSums_[i] / count * scaleUp;
                sums_[i] =
                    std::isfinite(mean) ? mean : std::copysign(std::numeric_limits<double>::max(), mean);
            }
        }
        counts_ = {};
        scaledSums_ = {};
        if (anyValid_ && !grid.sourceRange) {
            grid.sourceRange = HeightGrid::SourceRange{lowest_, highest_};
        }
    }
    grid.heights = std::move(sums_);
    sums_ = {};
}

void BlockAverager::finishWithSource(HeightGrid& grid) {
    finish(grid);
    grid.sourceRows = rows_;
    grid.sourceCols = cols_;
}

void reduceGrid(HeightGrid& grid, const std::optional<GridLimit>& limit) {
    if (grid.empty()) {
        return;
    }
    const Reduction reduction = reductionFor(grid.rows, grid.cols, limit);
    if (!reduction.reduces()) {
        return;
    }
    BlockAverager averager(grid.rows, grid.cols, reduction);
    for (std::int64_t i = 0; i < grid.rows; ++i) {
        averager.addRow(&grid.at(i, 0));
    }
    averager.finish(grid);
}

}  // namespace morvane::grid
