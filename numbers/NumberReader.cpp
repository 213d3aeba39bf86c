// The number reader's public reads and the order in which they try its ways: the quick ways first
// (QuickReals.cpp), the block parser on the cores for many reals (BlockParser.cpp), and the token
// scanner (NumberToken.cpp), the definition, wherever they cannot be sure; all of them read through
// the line-and-column source (TextSource.cpp).
#include "numbers/NumberReader.h"

#include <algorithm>
#include <new>

#include "memory/FreshPages.h"
#include "parallel/Workers.h"

namespace morvane {

NumberReader::NumberReader(std::FILE* file, std::size_t bufferSize, std::size_t smallestBlock)
    : file_(file),
      capacity_(bufferSize < minBufferSize ? minBufferSize : bufferSize),
      smallestBlock_(smallestBlock) {
    // Not cleared: only what is read is looked at.
    buffer_.reset(newRow<char>(capacity_ + 1, RowContents::Unwritten));
    if (!buffer_) {
        throw std::bad_alloc();
    }
    buffer_[0] = '\0';
}

std::size_t NumberReader::bulkBufferFor(std::int64_t fileBytes) {
    // One byte more than the file, so that its end is seen in the first read.
    return fileBytes >= 0 && static_cast<std::uint64_t>(fileBytes) < bulkBufferSize
               ? std::max(static_cast<std::size_t>(fileBytes) + 1, minBufferSize)
               : bulkBufferSize;
}

bool NumberReader::readReal(double& target) {
    if (failed_) {
        return false;
    }
    begin();
    return readShortReal(target) || readRealToken(target);
}

std::size_t NumberReader::readInto(const Targets& targets, std::size_t count) {
    // A file whose numbers all lie in the buffer and make too small a block stays on one core.
    const bool cores = Workers::shared().threadCount() > 1 && (!atEnd_ || end_ - pos_ >= smallestBlock_);
    std::size_t done = 0;
    while (done < count && !failed_) {
        if (!atEnd_ && end_ - pos_ <= fastLength) {
            refill(capacity_ - 1);  // keeps the unread bytes and fills the rest
        }
        std::size_t got = cores ? readBlock(targets, done, count - done) : 0;
        if (got == 0) {
            // In order: a piece's worth at a time when the cores may take the next block.
            const std::size_t stop = cores ? pos_ + pieceBytes() : end_;
            got = scanReals(targets.at(done), std::min(count - done, targets.run(done)), stop);
        }
        done += got;
        // Where the scan cannot go on (a number it does not take, the end of the file, or a buffer
        // too small for it), one read of the general kind decides.
        if (got == 0 && done < count && readReal(*targets.at(done))) {
            ++done;
        }
    }
    return done;
}

std::size_t NumberReader::readReals(double* out, std::size_t count) {
    return readInto(Targets{out, nullptr, 1}, count);
}

std::size_t NumberReader::readReals(std::unique_ptr<double[]>* rows, std::size_t rowCount, std::size_t cols) {
    return cols == 0 ? 0 : readInto(Targets{nullptr, rows, cols}, rowCount * cols);
}

}  // namespace morvane
