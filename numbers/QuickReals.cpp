// The quick ways of the number reader, twins of the token scanner (NumberToken.cpp, the definition)
// for the common numbers: a real that lies wholly in the buffer, read in one call, and runs of short
// decimals, many in one pass. Each gives the token scanner's double bit for bit and its place, or
// consumes nothing and leaves the number to it.
#include <algorithm>
#include <charconv>
#include <system_error>

#include "numbers/Characters.h"
#include "numbers/DoubleChars.h"
#include "numbers/NumberReader.h"

namespace morvane {

using numbers::exactDecimal;
using numbers::isDigit;
using numbers::isSpace;

namespace {

// The value of [first, last), a number the caller scanned (an optional '-', digits with an optional
// point, an optional exponent), where it is a short decimal that exactDecimal converts. False for
// any other.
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
            if (++significant > 19) {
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
    double magnitude = 0;
    if (!exactDecimal(m, scale, magnitude)) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// Where the number that begins at p (after its sign) ends, in the shape the token scanner takes:
// digits, a point and digits (one digit at least), then an exponent only where a digit follows its
// marker and sign. Null when no digit begins it; `limit` when it runs to a limit that is not the
// end of the text, an exponent's marker or sign included: what follows decides whether it is one.
const char* endOfReal(const char* p, const char* limit, bool limitEndsText) {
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
        return nullptr;
    }
    if (p < limit && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < limit && (*q == '+' || *q == '-')) {
            ++q;
        }
        if (q == limit && !limitEndsText) {
            return limit;
        }
        if (q < limit && isDigit(static_cast<unsigned char>(*q))) {
            while (q < limit && isDigit(static_cast<unsigned char>(*q))) {
                ++q;
            }
            p = q;
        }
    }
    return p;
}

// The short decimal that begins at p, in the shape readShortReal takes: a sign, digits with an
// optional point (one digit at least), and an exponent only where a digit follows its marker and
// sign. Up to 19 digits fit the integer, so m is the exact decimal without its point, and the value
// is exactDecimal's. Returns where it ends, or null for anything
// else (no number here, a long one, one whose value needs more than one rounding). No bound is
// needed: the character after the number is in the buffer, or the NUL after it, which continues
// nothing.
const char* shortDecimal(const char* p, double& value) {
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
        return nullptr;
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
                return nullptr;  // a long exponent
            }
            scale += down ? -written : written;
            q = r;
        }
    }
    double magnitude = 0;
    if (!exactDecimal(m, scale, magnitude)) {
        return nullptr;
    }
    value = negative ? -magnitude : magnitude;
    return q;
}

}  // namespace

bool NumberReader::readShortReal(double& target) {
    if (tooSmallForQuickWays()) {
        return false;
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
    p = endOfReal(p, limit, atEnd_);
    // The number must be seen to end inside the buffer (or at the end of the file), and be short.
    if (p == nullptr || (p == limit && !atEnd_) || static_cast<std::size_t>(p - start) > fastLength) {
        return false;
    }
    double value = 0;
    if (!exactlyRepresentable(first, p, value)) {
        const auto result = numbers::doubleFromChars(first, p, value);
        if (result.ec != std::errc() || result.ptr != p) {
            return false;  // out of range and the like: the token scanner decides
        }
    }
    pos_ += static_cast<std::size_t>(p - start);
    target = value;
    return true;
}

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
        double value = 0;
        const char* const end = shortDecimal(p, value);
        if (end == nullptr) {
            break;
        }
        out[scan.taken++] = value;
        scan.last = p;
        scan.linesBeforeLast = scan.lines;
        scan.lastLineStart = scan.lineStart;
        p = end;
    }
    scan.end = p;
    return scan;
}

std::size_t NumberReader::scanReals(double* out, std::size_t count, std::size_t stop) {
    if (tooSmallForQuickWays()) {
        return 0;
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

}  // namespace morvane
