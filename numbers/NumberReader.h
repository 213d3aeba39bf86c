#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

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
//
// Each job has a file of its own: the public reads, which try the ways in turn (NumberReader.cpp);
// the line-and-column source under them all (TextSource.cpp); the token scanner, which defines what
// a number is and its value (NumberToken.cpp); the quick ways, its twins for the common numbers,
// which give the same bits (QuickReals.cpp); the block parser, which runs the quick way for many
// reals on the cores (BlockParser.cpp).
class NumberReader {
public:
    static constexpr std::size_t defaultBufferSize = std::size_t{1} << 16;
    static constexpr std::size_t minBufferSize = 4;  // the longest look-ahead is "e+" and a digit

    // Blocks smaller than this are read on one core: their numbers take less time than waking the
    // other cores does.
    static constexpr std::size_t defaultSmallestBlock = std::size_t{1} << 17;

    explicit NumberReader(std::FILE* file, std::size_t bufferSize = defaultBufferSize,
                          std::size_t smallestBlock = defaultSmallestBlock);

    bool readReal(double& target);
    bool readInt(std::int32_t& target);
    // Reads count reals into out[0], out[1], ... exactly as count calls of readReal would, and
    // returns how many it read: count, or fewer when a read failed, which leaves that target and
    // those after it unchanged and says in startLine/startColumn where it began. The common
    // numbers are taken straight from the buffer, many in one pass.
    std::size_t readReals(double* out, std::size_t count);
    // The same for rowCount rows of cols targets each, row after row. A large block of the file
    // is split at white space into pieces parsed on several cores; whatever a piece does not take
    // whole (an unusual number, the last heights wanted) is read in order from there, so the
    // result never depends on the number of threads.
    std::size_t readReals(std::unique_ptr<double[]>* rows, std::size_t rowCount, std::size_t cols);

    // The buffer for a file read in bulk: large enough to split across the cores.
    static constexpr std::size_t bulkBufferSize = std::size_t{1} << 22;
    // The buffer for a file of this many bytes read in bulk: the whole file where it is smaller.
    static std::size_t bulkBufferFor(std::int64_t fileBytes);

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
    // The line-and-column source (TextSource.cpp): the buffer over the file, topped up as reads go
    // on, and where each read began.
    int peek(std::size_t ahead) {
        return pos_ + ahead < end_ ? static_cast<unsigned char>(buffer_[pos_ + ahead]) : peekFurther(ahead);
    }
    int peekFurther(std::size_t ahead);
    int refill(std::size_t ahead);
    void skipSpace();
    // Skips white space and notes where the read in hand begins.
    void begin();
    bool fail();

    // The token scanner (NumberToken.cpp): the definition of what a number is and of its value,
    // character by character through peek, for numbers of any length.
    //
    // Starts a number: an optional sign, which must be followed by a digit (or, for reals, a point
    // and a digit). Returns false when no number starts here.
    bool scanSign(bool allowPoint, bool& negative);
    struct KeptDigits;
    void scanSignificand(KeptDigits& kept);
    std::int64_t scanExponent();
    // The real that begins here (after begin()), read by the definition; fails the reader when
    // there is none.
    bool readRealToken(double& target);

    // The quick ways (QuickReals.cpp), twins of the token scanner for the common numbers: the same
    // longest prefix, the same double bit for bit, the same place. Where one cannot be sure, it
    // consumes nothing and the token scanner reads the number.
    //
    // One real of at most fastLength characters that lies wholly in the buffer, read in one call of
    // std::from_chars on the buffer itself (or, for a short decimal, one exact multiplication or
    // division). False, with nothing consumed, for anything else.
    bool readShortReal(double& target);
    static constexpr std::size_t fastLength = 64;
    // A buffer this small cannot hold a whole number with its look-ahead: only the token scanner
    // reads through it.
    bool tooSmallForQuickWays() const { return capacity_ <= 2 * fastLength; }
    // What a scan of short decimals found: where it stopped, how many it took, the line ends it
    // passed, and where the last number it took began.
    struct ShortReals {
        const char* end = nullptr;
        std::size_t taken = 0;
        std::int64_t lines = 0;
        const char* lineStart = nullptr;  // just after the last line end passed, if any
        const char* last = nullptr;
        std::int64_t linesBeforeLast = 0;
        const char* lastLineStart = nullptr;  // lineStart when the last number began
    };
    // Takes the short decimals that begin before stop, up to count of them, into out.
    static ShortReals scanShortReals(const char* p, const char* stop, double* out, std::size_t count);
    // Takes the short decimals that begin before buffer_[stop], up to count, as long as each lies in
    // the buffer with fastLength bytes after it (or the file has ended). Stops at the first number it
    // does not take (for readReal to decide), white space skipped; returns how many it read.
    std::size_t scanReals(double* out, std::size_t count, std::size_t stop);
    // Moves the reader past what a scan took, with its lines and the start of its last number
    // (TextSource.cpp).
    void take(const ShortReals& scan, const char* buffer);

    // Many reals at once (NumberReader.cpp): one run of targets (flat), or rows of cols targets each.
    struct Targets {
        double* flat;
        std::unique_ptr<double[]>* rows;
        std::size_t cols;
        double* at(std::size_t k) const {
            return flat != nullptr ? flat + k : rows[k / cols].get() + k % cols;
        }
        // How many targets from k on lie one after the other in memory.
        std::size_t run(std::size_t k) const { return flat != nullptr ? SIZE_MAX : cols - k % cols; }
    };
    std::size_t readInto(const Targets& targets, std::size_t count);

    // The block parser (BlockParser.cpp): parses a block of the buffer in pieces on the cores into
    // targets first, first + 1, ..., and takes the pieces that were read whole, in order; returns
    // how many reals they held (0 when the block is too small to split).
    std::size_t readBlock(const Targets& targets, std::size_t first, std::size_t count);
    std::size_t pieceBytes() const;
    struct Pieces;
    std::size_t blockEnd(std::size_t count) const;
    void cutIntoPieces(std::size_t blockEnd, std::size_t count, Pieces& pieces) const;
    bool makeScratch(std::size_t room);
    std::size_t takeWholePieces(const Pieces& pieces, std::size_t blockEnd, std::size_t count,
                                std::vector<std::size_t>& offsets);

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

    // The pieces' values before they are taken; reused from block to block.
    std::unique_ptr<double[]> scratch_;
    std::size_t scratchSize_ = 0;
    std::int64_t inOrderUntil_ = 0;  // file offset up to which reads stay on one core
    std::size_t smallestBlock_;      // the fewest bytes parsed on several cores
};

}  // namespace morvane
