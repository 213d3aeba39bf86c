// The line-and-column source of the number reader: the buffer over the file, topped up as the
// reads go on, and the line and column where each read began.
#include <cerrno>
#include <cstring>

#include "numbers/Characters.h"
#include "numbers/NumberReader.h"

namespace morvane {

using numbers::isSpace;

int NumberReader::refill(std::size_t ahead) {
    // Keeps the unread bytes and tops the buffer up until `ahead` is inside it or the file ends.
    if (pos_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
        base_ += static_cast<std::int64_t>(pos_);
        end_ -= pos_;
        pos_ = 0;
        buffer_[end_] = '\0';
    }
    while (!atEnd_ && end_ <= ahead) {
        const std::size_t got = std::fread(buffer_.get() + end_, 1, capacity_ - end_, file_);
        end_ += got;
        buffer_[end_] = '\0';
        if (got == 0) {
            atEnd_ = true;
            if (std::ferror(file_)) {
                systemError_ = errno != 0 ? errno : EIO;
            }
        }
    }
    return ahead < end_ ? static_cast<unsigned char>(buffer_[ahead]) : -1;
}

int NumberReader::peekFurther(std::size_t ahead) {
    const int c = refill(ahead);
    if (c < 0) {
        reachedEnd_ = true;
    }
    return c;
}

void NumberReader::skipSpace() {
    for (int c = peek(0); isSpace(c); c = peek(0)) {
        ++pos_;
        if (c == '\n') {
            ++line_;
            lineStart_ = base_ + static_cast<std::int64_t>(pos_);
        }
    }
}

void NumberReader::begin() {
    reachedEnd_ = false;
    skipSpace();
    startLine_ = line_;
    startColumn_ = base_ + static_cast<std::int64_t>(pos_) - lineStart_ + 1;
}

bool NumberReader::fail() {
    failed_ = true;
    failedError_ = reachedEnd_ ? systemError_ : 0;
    return false;
}

void NumberReader::take(const ShortReals& scan, const char* buffer) {
    if (scan.last != nullptr) {
        startLine_ = line_ + scan.linesBeforeLast;
        startColumn_ = base_ + (scan.last - buffer) + 1 -
                       (scan.lastLineStart != nullptr ? base_ + (scan.lastLineStart - buffer) : lineStart_);
    }
    line_ += scan.lines;
    if (scan.lineStart != nullptr) {
        lineStart_ = base_ + (scan.lineStart - buffer);
    }
    pos_ = static_cast<std::size_t>(scan.end - buffer);
}

}  // namespace morvane
