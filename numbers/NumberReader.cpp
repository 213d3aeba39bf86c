#include "numbers/NumberReader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include "memory/TouchedOnCores.h"
#include "parallel/Workers.h"

namespace morvane {

namespace {
bool isSpace(int c) {
    // ' ', or one of '\t', '\n', '\v', '\f', '\r', which follow each other in ASCII
    return c == ' ' || static_cast<unsigned>(c - '\t') <= '\r' - '\t';
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
// Exponents (written, or from the position of the point) stop growing at this magnitude, far
// beyond the double range and beyond any file's length, so no count can overflow.
constexpr std::int64_t exponentLimit = 1'000'000'000'000'000;
// Powers of ten that are exact doubles.
constexpr double exactTens[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A short decimal m x 10^k with m below 10^15 and |k| at most 22: m and 10^k are exact doubles,
// so one multiplication or division, rounded once to the nearest, is the correctly rounded value
// itself, the same double any correct reader gives. [first, last) is a number the caller scanned
// (an optional '-', digits with an optional point, an optional exponent). False for any other.
bool exactlyRepresentable(const char* first, const char* last, double& value) {
    const bool negative = *first == '-';
    const char* p = negative ? first + 1 : first;
    std::uint64_t m = 0;
    int significant = 0;
    int scale = 0;
    bool fraction = false;
    for (; p < last && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            fraction = true;
            continue;
        }
        if (m != 0 || *p != '0') {
            if (++significant > 15) {
                return false;
            }
        }
        m = m * 10 + static_cast<std::uint64_t>(*p - '0');
        scale -= fraction ? 1 : 0;
    }
    if (p < last) {
        ++p;
        bool down = false;
        if (*p == '+' || *p == '-') {
            down = *p == '-';
            ++p;
        }
        int written = 0;
        for (; p < last; ++p) {
            if (written > 1000) {
                return false;
            }
            written = written * 10 + (*p - '0');
        }
        scale += down ? -written : written;
    }
    if (scale < -22 || scale > 22) {
        return m == 0 && scale >= -1000 && scale <= 1000 ? (value = negative ? -0.0 : 0.0, true) : false;
    }
    const double magnitude =
        scale < 0 ? static_cast<double>(m) / exactTens[-scale] : static_cast<double>(m) * exactTens[scale];
    value = negative ? -magnitude : magnitude;
    return true;
}
}  // namespace

NumberReader::ShortReals NumberReader::scanShortReals(const char* p, const char* stop, double* out,
                                                      std::size_t count) {
    ShortReals scan;
    while (scan.taken < count) {
        while (p < stop && isSpace(static_cast<unsigned char>(*p))) {
            if (*p == '\n') {
                ++scan.lines;
                scan.lineStart = p + 1;
            }
            ++p;
        }
        if (p >= stop) {
            break;
        }
        // The shape readShortReal takes: a sign, digits with an optional point (one digit at
        // least), and an exponent only where a digit follows its marker and sign. Up to 19 digits
        // fit the integer, so m is the exact decimal without its point. No bound is needed: the
        // character after the number is in the buffer, or the NUL after it, which continues nothing.
        const char* q = p;
        const bool negative = *q == '-';
        if (*q == '-' || *q == '+') {
            ++q;
        }
        std::uint64_t m = 0;
        const char* const digits = q;
        while (isDigit(static_cast<unsigned char>(*q))) {
            m = m * 10 + static_cast<std::uint64_t>(*q - '0');
            ++q;
        }
        std::ptrdiff_t length = q - digits;
        std::ptrdiff_t fraction = 0;
        if (*q == '.' && length <= 19) {
            const char* const first = ++q;
            while (isDigit(static_cast<unsigned char>(*q))) {
                m = m * 10 + static_cast<std::uint64_t>(*q - '0');
                ++q;
            }
            fraction = q - first;
            length += fraction;
        }
        if (length == 0 || length > 19) {
            break;  // no number here, or a long one
        }
        std::ptrdiff_t scale = -fraction;
        if (*q == 'e' || *q == 'E') {
            const char* r = q + 1;
            const bool down = *r == '-';
            if (*r == '+' || *r == '-') {
                ++r;
            }
            if (isDigit(static_cast<unsigned char>(*r))) {
                const char* const first = r;
                std::ptrdiff_t written = 0;
                while (isDigit(static_cast<unsigned char>(*r)) && r - first < 4) {
                    written = written * 10 + (*r - '0');
                    ++r;
                }
                if (isDigit(static_cast<unsigned char>(*r))) {
                    break;  // a long exponent
                }
                scale += down ? -written : written;
                q = r;
            }
        }
        // m up to 2^53 and 10^|scale| are exact doubles, so one multiplication or division, rounded
        // once, is the correctly rounded value; a zero is a zero at any scale.
        double magnitude = 0;
        if (m != 0) {
            if (m > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) {
                break;
            }
            magnitude = scale < 0 ? static_cast<double>(m) / exactTens[-scale]
                                  : static_cast<double>(m) * exactTens[scale];
        }
        out[scan.taken++] = negative ? -magnitude : magnitude;
        scan.last = p;
        scan.linesBeforeLast = scan.lines;
        scan.lastLineStart = scan.lineStart;
        p = q;
    }
    scan.end = p;
    return scan;
}

NumberReader::NumberReader(std::FILE* file, std::size_t bufferSize, std::size_t smallestBlock)
    : file_(file),
      capacity_(bufferSize < minBufferSize ? minBufferSize : bufferSize),
      smallestBlock_(smallestBlock) {
    // Not cleared: only what is read is looked at. A large one has its pages made ready on the
    // cores before the first read fills it, which would otherwise take them one at a time.
    buffer_.reset(capacity_ + 1 >= longRowBytes ? new (TouchedOnCores{}) char[capacity_ + 1]
                                                : new char[capacity_ + 1]);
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

bool NumberReader::scanSign(bool allowPoint, bool& negative) {
    negative = false;
    const int c = peek(0);
    std::size_t at = 0;
    if (c == '+' || c == '-') {
        negative = c == '-';
        at = 1;
    }
    const int d = peek(at);
    const bool starts = isDigit(d) || (allowPoint && d == '.' && isDigit(peek(at + 1)));
    if (starts) {
        pos_ += at;
    }
    return starts;
}

bool NumberReader::readInt(std::int32_t& target) {
    if (failed_) {
        return false;
    }
    begin();
    bool negative = false;
    if (!scanSign(false, negative)) {
        return fail();
    }
    // Leading zeros are dropped; more than ten significant digits cannot fit 32 bits.
    char digits[12];
    int count = 0;
    bool tooLong = false;
    for (int c = peek(0); isDigit(c); c = peek(0)) {
        ++pos_;
        if (count == 0 && c == '0') {
            continue;
        }
        if (count < 10) {
            digits[count++] = static_cast<char>(c);
        } else {
            tooLong = true;
        }
    }
    if (tooLong) {
        return fail();
    }
    std::int64_t value = 0;
    if (count > 0) {
        std::from_chars(digits, digits + count, value);
    }
    if (negative) {
        value = -value;
    }
    if (value < INT32_MIN || value > INT32_MAX) {
        return fail();
    }
    target = static_cast<std::int32_t>(value);
    return true;
}

bool NumberReader::readShortReal(double& target) {
    if (capacity_ <= 2 * fastLength) {
        return false;  // a buffer this small cannot hold a whole number with its look-ahead
    }
    if (end_ - pos_ <= fastLength && !atEnd_) {
        refill(fastLength);
    }
    const char* const start = buffer_.get() + pos_;
    const char* const limit = buffer_.get() + end_;
    const char* p = start;
    const char* first = start;  // from_chars takes a '-' but not a '+'
    if (p < limit && (*p == '+' || *p == '-')) {
        first = *p == '+' ? p + 1 : p;
        ++p;
    }
    // The same shape the general scanner takes: digits, a point and digits (one digit at least),
    // then an exponent only where a digit follows its marker and sign.
    const char* digitsBegin = p;
    while (p < limit && isDigit(static_cast<unsigned char>(*p))) {
        ++p;
    }
    std::size_t mantissaDigits = static_cast<std::size_t>(p - digitsBegin);
    if (p < limit && *p == '.') {
        const char* fraction = ++p;
        while (p < limit && isDigit(static_cast<unsigned char>(*p))) {
            ++p;
        }
        mantissaDigits += static_cast<std::size_t>(p - fraction);
    }
    if (mantissaDigits == 0) {
        return false;
    }
    if (p < limit && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < limit && (*q == '+' || *q == '-')) {
            ++q;
        }
        if (q < limit && isDigit(static_cast<unsigned char>(*q))) {
            while (q < limit && isDigit(static_cast<unsigned char>(*q))) {
                ++q;
            }
            p = q;
        }
    }
    // The number must be seen to end inside the buffer (or at the end of the file), and be short.
    if ((p == limit && !atEnd_) || static_cast<std::size_t>(p - start) > fastLength) {
        return false;
    }
    double value = 0;
    if (!exactlyRepresentable(first, p, value)) {
        const auto result = std::from_chars(first, p, value);
        if (result.ec != std::errc() || result.ptr != p) {
            return false;  // out of range and the like: the general scanner decides
        }
    }
    pos_ += static_cast<std::size_t>(p - start);
    target = value;
    return true;
}

bool NumberReader::readReal(double& target) {
    if (failed_) {
        return false;
    }
    begin();
    if (readShortReal(target)) {
        return true;
    }
    bool negative = false;
    if (!scanSign(true, negative)) {
        return fail();
    }
    // The value is (kept digits) x 10^exponent, the digits without leading zeros; digits beyond
    // keptDigits only add a final 1 when any of them is non-zero, which keeps the rounding exact.
    char* const digits = token_.data() + 1;
    int count = 0;
    bool dropped = false;
    std::int64_t exponent = 0;
    auto digit = [&](int c, bool fraction) {
        if (count == 0 && c == '0') {
            if (fraction) {
                --exponent;
            }
        } else if (count < keptDigits) {
            digits[count++] = static_cast<char>(c);
            if (fraction) {
                --exponent;
            }
        } else {
            dropped = dropped || c != '0';
            if (!fraction && exponent < exponentLimit) {
                ++exponent;
            }
        }
        if (exponent < -exponentLimit) {
            exponent = -exponentLimit;
        }
    };
    for (int c = peek(0); isDigit(c); c = peek(0)) {
        ++pos_;
        digit(c, false);
    }
    if (peek(0) == '.') {
        ++pos_;
        for (int c = peek(0); isDigit(c); c = peek(0)) {
            ++pos_;
            digit(c, true);
        }
    }
    if (dropped) {
        digits[count++] = '1';
        --exponent;
    }
    const int e = peek(0);
    if (e == 'e' || e == 'E') {
        std::size_t at = 1;
        const int s = peek(1);
        if (s == '+' || s == '-') {
            at = 2;
        }
        if (isDigit(peek(at))) {
            pos_ += at;
            std::int64_t written = 0;
            for (int c = peek(0); isDigit(c); c = peek(0)) {
                ++pos_;
                if (written < exponentLimit) {
                    written = written * 10 + (c - '0');
                }
            }
            exponent += s == '-' ? -written : written;
        }
    }
    if (count == 0) {
        digits[count++] = '0';
    }
    if (exponent > 2 * exponentLimit) {
        exponent = 2 * exponentLimit;
    } else if (exponent < -2 * exponentLimit) {
        exponent = -2 * exponentLimit;
    }

    char* first = digits;
    if (negative) {
        *--first = '-';
    }
    char* last = digits + count;
    *last++ = 'e';
    last = std::to_chars(last, token_.data() + token_.size(), exponent).ptr;
    double value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Below 1 in magnitude, out of range can only mean too small: the nearest double is a zero.
        if (count + exponent > 0) {
            return fail();
        }
        value = negative ? -0.0 : 0.0;
    } else if (result.ec != std::errc()) {
        return fail();
    }
    target = value;
    return true;
}

std::size_t NumberReader::scanReals(double* out, std::size_t count, std::size_t stop) {
    if (capacity_ <= 2 * fastLength) {
        return 0;  // as in readShortReal
    }
    // A number taken here begins fastLength bytes before the buffer's end at the latest: it then
    // ends inside the buffer, and the character that ends it is known.
    const std::size_t margin = atEnd_ ? 0 : fastLength;
    const std::size_t safe = end_ > margin ? end_ - margin : 0;
    char* const buffer = buffer_.get();
    const ShortReals scan = scanShortReals(buffer + pos_, buffer + std::min(stop, safe), out, count);
    take(scan, buffer);
    return scan.taken;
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

std::size_t NumberReader::pieceBytes() const {
    return std::max(capacity_ / 64, 4 * fastLength);
}

std::size_t NumberReader::readBlock(const Targets& targets, std::size_t first, std::size_t count) {
    Workers& workers = Workers::shared();
    const std::size_t piece = pieceBytes();
    char* const buffer = buffer_.get();
    if (workers.threadCount() < 2 || capacity_ <= 2 * fastLength ||
        base_ + static_cast<std::int64_t>(pos_) < inOrderUntil_) {
        return 0;
    }
    // The block ends at white space (no number is cut) and holds not much more than is wanted:
    // few numbers take more than 32 characters.
    std::size_t blockEnd = end_;
    if (count < (end_ - pos_) / 32) {
        blockEnd = pos_ + 32 * count;
    }
    if (blockEnd < end_ || !atEnd_) {
        while (blockEnd > pos_ && !isSpace(static_cast<unsigned char>(buffer[blockEnd - 1]))) {
            --blockEnd;
        }
    }
    if (blockEnd - pos_ < std::max(4 * piece, smallestBlock_)) {
        return 0;
    }
    // Each piece begins where the one before ends, at a white space character: a number that
    // begins in a piece ends in it.
    const std::size_t pieces = std::min<std::size_t>((blockEnd - pos_) / piece, 1024);
    const std::size_t length = (blockEnd - pos_) / pieces;
    std::vector<std::size_t> bounds(pieces + 1);
    std::vector<std::size_t> places(pieces);
    bounds[0] = pos_;
    bounds[pieces] = blockEnd;
    std::size_t room = 0;
    for (std::size_t k = 1; k < pieces; ++k) {
        std::size_t b = std::max(pos_ + k * length, bounds[k - 1]);
        while (b < blockEnd && !isSpace(static_cast<unsigned char>(buffer[b]))) {
            ++b;
        }
        bounds[k] = b;
    }
    for (std::size_t k = 0; k < pieces; ++k) {
        places[k] = room;
        // Every number but the last of the file takes two characters at least.
        room += std::min(count, (bounds[k + 1] - bounds[k]) / 2 + 1);
    }
    if (scratchSize_ < room) {
        scratch_.reset(new (std::nothrow) double[room]);
        scratchSize_ = scratch_ ? room : 0;
        if (!scratch_) {
            return 0;  // the reads go on one by one
        }
    }
    std::vector<ShortReals> scans(pieces);
    workers.forRange(static_cast<std::int64_t>(pieces), 1, [&](std::int64_t begin, std::int64_t end) {
        for (auto k = static_cast<std::size_t>(begin); k < static_cast<std::size_t>(end); ++k) {
            const std::size_t wanted = std::min(count, (bounds[k + 1] - bounds[k]) / 2 + 1);
            scans[k] = scanShortReals(buffer + bounds[k], buffer + bounds[k + 1], scratch_.get() + places[k],
                                      wanted);
        }
    });
    // The pieces read to their end are taken in order, as long as they hold no more than wanted.
    std::size_t whole = 0;
    std::size_t taken = 0;
    std::vector<std::size_t> offsets(pieces);
    for (; whole < pieces; ++whole) {
        const ShortReals& scan = scans[whole];
        if (scan.end != buffer + bounds[whole + 1] || taken + scan.taken > count) {
            break;
        }
        offsets[whole] = taken;
        taken += scan.taken;
        take(scan, buffer);
    }
    if (whole < pieces) {
        // The rest of the block is read in order: a file full of unusual numbers would otherwise
        // have its block parsed again for every piece.
        inOrderUntil_ = base_ + static_cast<std::int64_t>(blockEnd);
    }
    workers.forRange(static_cast<std::int64_t>(whole), 1, [&](std::int64_t begin, std::int64_t end) {
        for (auto k = static_cast<std::size_t>(begin); k < static_cast<std::size_t>(end); ++k) {
            const double* from = scratch_.get() + places[k];
            std::size_t target = first + offsets[k];
            for (std::size_t left = scans[k].taken; left > 0;) {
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
