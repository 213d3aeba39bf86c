#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace morvane {

// Reads the decimal numbers of a surface file from an open file, through a buffer of its own.
//
// A number is the longest prefix that forms one; the first character that cannot continue it is where
// the next read begins ("12abc" reads 12, then fails at 'a'; "0x1A" as a real reads 0, then fails at
// 'x'; "40.0" as an integer reads 40, then the next integer read fails at '.'). An exponent marker
// that no digit follows is not part of the number: "1e" or "1e+" followed by anything but a digit
// reads 1 and the next read begins at the 'e', as the C library's reader does. Reals also take ".5"
// and "5.".
//
// A read fails when no number starts where it begins, at the end of the file, or when the value does
// not fit its type (integers are 32-bit signed; a real beyond the double range, such as 1e400, fails,
// while one too small for it, such as 1e-400, gives the nearest double, 0 or a subnormal). A failed
// read leaves its target unchanged, and every later read fails as well.
//
// Memory stays bounded whatever the file holds: a number of any length is scanned as it streams by,
// keeping only as many significant digits as correct rounding of a double can need.
class NumberReader {
public:
    static constexpr std::size_t defaultBufferSize = std::size_t{1} << 16;
    static constexpr std::size_t minBufferSize = 4;  // the longest look-ahead is "e+" and a digit

    explicit NumberReader(std::FILE* file, std::size_t bufferSize = defaultBufferSize);

    bool readReal(double& target);
    bool readInt(std::int32_t& target);
    // Reads count reals into out[0], out[1], ... exactly as count calls of readReal would, and
    // returns how many it read: count, or fewer when a read failed, which leaves that target and
    // those after it unchanged and says in startLine/startColumn where it began. The common
    // numbers are taken straight from the buffer, many in one pass.
    std::size_t readReals(double* out, std::size_t count);

    bool failed() const { return failed_; }
    // Where the last read began: its first non-space character, or the end of the file (1-based,
    // the column in bytes).
    std::int64_t startLine() const { return startLine_; }
    std::int64_t startColumn() const { return startColumn_; }
    // errno of a read error of the file, 0 when there was none; once a read failed, only when
    // that read ran into the end of what could be read (a failure at a bad number is not caused
    // by an error further on, however early a large buffer met it).
    int systemError() const { return failed_ ? failedError_ : systemError_; }

private:
    int peek(std::size_t ahead) {
        return pos_ + ahead < end_ ? static_cast<unsigned char>(buffer_[pos_ + ahead]) : peekFurther(ahead);
    }
    int peekFurther(std::size_t ahead);
    int refill(std::size_t ahead);
    void skipSpace();
    void begin();
    bool fail();
    // Starts a number: an optional sign, which must be followed by a digit (or, for reals, a point
    // and a digit). Returns false when no number starts here.
    bool scanSign(bool allowPoint, bool& negative);
    // The common case at the speed of the buffer: a real of at most fastLength characters that
    // lies wholly in the buffer, read in one call of std::from_chars on the buffer itself, which
    // takes the same longest prefix and gives the same correctly rounded double. False, with
    // nothing consumed, for anything else, which the general scanner then reads.
    bool readShortReal(double& target);
    static constexpr std::size_t fastLength = 64;
    // Takes the short decimals that follow, up to count, as long as each lies in the buffer with
    // fastLength bytes after it (or the file has ended). Stops at the first number it does not take
    // (for readReal to decide), white space skipped; returns how many it read.
    std::size_t scanReals(double* out, std::size_t count);

    std::FILE* file_;
    std::unique_ptr<char[]> buffer_;  // capacity_ bytes and a NUL after the last one read
    std::size_t capacity_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    std::int64_t base_ = 0;  // file offset of buffer_[0]
    std::int64_t line_ = 1;
    std::int64_t lineStart_ = 0;  // file offset of the current line's first byte
    std::int64_t startLine_ = 1;
    std::int64_t startColumn_ = 1;
    bool failed_ = false;
    int systemError_ = 0;
    bool reachedEnd_ = false;  // the read in hand looked beyond the last byte there is
    int failedError_ = 0;

    // Significant digits kept of one real; 767 can decide the rounding of a double, the rest only
    // through whether any of them is non-zero.
    static constexpr int keptDigits = 800;
    std::array<char, keptDigits + 32> token_{};
};

}  // namespace morvane
