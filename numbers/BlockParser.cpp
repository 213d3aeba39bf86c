// The block parser of the number reader: a large block of the buffer is cut at white space into
// pieces that the cores scan for short decimals at once; the pieces read whole are taken in order,
// and the first one that is not leaves the rest to the reads in order, so the result never depends
// on the number of threads.
#include <algorithm>
#include <new>
#include <vector>

#include "memory/FreshPages.h"
#include "numbers/Characters.h"
#include "numbers/NumberReader.h"
#include "parallel/Workers.h"

namespace morvane {

using numbers::isSpace;

// The pieces of a block: piece k is buffer_[bounds[k], bounds[k + 1]), scanned for at most
// wanted[k] reals into the scratch space from places[k] on.
struct NumberReader::Pieces {
    std::vector<std::size_t> bounds;
    std::vector<std::size_t> wanted;
    std::vector<std::size_t> places;
    std::size_t room = 0;  // the scratch space all of them need
    std::vector<ShortReals> scans;
};

std::size_t NumberReader::pieceBytes() const {
    return std::max(capacity_ / 64, 4 * fastLength);
}

// The block ends at white space (no number is cut) and holds not much more than is wanted: few
// numbers take more than 32 characters.
std::size_t NumberReader::blockEnd(std::size_t count) const {
    std::size_t end = end_;
    if (count < (end_ - pos_) / 32) {
        end = pos_ + 32 * count;
    }
    if (end < end_ || !atEnd_) {
        while (end > pos_ && !isSpace(static_cast<unsigned char>(buffer_[end - 1]))) {
            --end;
        }
    }
    return end;
}

// Each piece begins where the one before ends, at a white space character: a number that begins in
// a piece ends in it.
void NumberReader::cutIntoPieces(std::size_t blockEnd, std::size_t count, Pieces& pieces) const {
    const std::size_t n = std::min<std::size_t>((blockEnd - pos_) / pieceBytes(), 1024);
    const std::size_t length = (blockEnd - pos_) / n;
    pieces.bounds.resize(n + 1);
    pieces.wanted.resize(n);
    pieces.places.resize(n);
    pieces.scans.resize(n);
    pieces.bounds[0] = pos_;
    pieces.bounds[n] = blockEnd;
    for (std::size_t k = 1; k < n; ++k) {
        std::size_t b = std::max(pos_ + k * length, pieces.bounds[k - 1]);
        while (b < blockEnd && !isSpace(static_cast<unsigned char>(buffer_[b]))) {
            ++b;
        }
        pieces.bounds[k] = b;
    }
    for (std::size_t k = 0; k < n; ++k) {
        // Every number but the last of the file takes two characters at least.
        pieces.wanted[k] = std::min(count, (pieces.bounds[k + 1] - pieces.bounds[k]) / 2 + 1);
        pieces.places[k] = pieces.room;
        pieces.room += pieces.wanted[k];
    }
}

// Scratch space for room values, kept from block to block; false when memory is short.
bool NumberReader::makeScratch(std::size_t room) {
    if (scratchSize_ < room) {
        scratch_.reset(newRow<double>(room, RowContents::PartlyWritten));
        scratchSize_ = scratch_ ? room : 0;
    }
    return scratch_ != nullptr;
}

// The pieces read to their end are taken in order, as long as they hold no more than wanted; says
// where each one's values go among the targets, and returns how many reals they held.
std::size_t NumberReader::takeWholePieces(const Pieces& pieces, std::size_t blockEnd, std::size_t count,
                                          std::vector<std::size_t>& offsets) {
    char* const buffer = buffer_.get();
    std::size_t taken = 0;
    for (const ShortReals& scan : pieces.scans) {
        if (scan.end != buffer + pieces.bounds[offsets.size() + 1] || taken + scan.taken > count) {
            // The rest of the block is read in order: a file full of unusual numbers would
            // otherwise have its block parsed again for every piece.
            inOrderUntil_ = base_ + static_cast<std::int64_t>(blockEnd);
            break;
        }
        offsets.push_back(taken);
        taken += scan.taken;
        take(scan, buffer);
    }
    return taken;
}

std::size_t NumberReader::readBlock(const Targets& targets, std::size_t first, std::size_t count) {
    Workers& workers = Workers::shared();
    if (workers.threadCount() < 2 || tooSmallForQuickWays() ||
        base_ + static_cast<std::int64_t>(pos_) < inOrderUntil_) {
        return 0;
    }
    const std::size_t end = blockEnd(count);
    if (end - pos_ < std::max(4 * pieceBytes(), smallestBlock_)) {
        return 0;
    }
    Pieces pieces;
    cutIntoPieces(end, count, pieces);
    if (!makeScratch(pieces.room)) {
        return 0;  // the reads go on one by one
    }
    char* const buffer = buffer_.get();
    double* const scratch = scratch_.get();
    const auto n = static_cast<std::int64_t>(pieces.scans.size());
    workers.forRange(n, 1, [&](std::int64_t begin, std::int64_t stop) {
        for (auto k = static_cast<std::size_t>(begin); k < static_cast<std::size_t>(stop); ++k) {
            pieces.scans[k] = scanShortReals(buffer + pieces.bounds[k], buffer + pieces.bounds[k + 1],
                                             scratch + pieces.places[k], pieces.wanted[k]);
        }
    });
    std::vector<std::size_t> offsets;
    offsets.reserve(pieces.scans.size());
    const std::size_t taken = takeWholePieces(pieces, end, count, offsets);
    // The values of the pieces taken go to their targets, on the cores.
    workers.forRange(
        static_cast<std::int64_t>(offsets.size()), 1, [&](std::int64_t begin, std::int64_t stop) {
            for (auto k = static_cast<std::size_t>(begin); k < static_cast<std::size_t>(stop); ++k) {
                const double* from = scratch + pieces.places[k];
                std::size_t target = first + offsets[k];
                for (std::size_t left = pieces.scans[k].taken; left > 0;) {
                    const std::size_t run = std::min(left, targets.run(target));
                    std::copy_n(from, run, targets.at(target));
                    from += run;
                    target += run;
                    left -= run;
                }
            }
        });
    return taken;
}

}  // namespace morvane
