#include "surface/NumberReader.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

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

NumberReader::NumberReader(std::FILE* file, std::size_t bufferSize)
    : file_(file), capacity_(bufferSize < minBufferSize ? minBufferSize : bufferSize) {
    // Not cleared: only what is read is looked at, and a large buffer for a small file stays
    // untouched memory.
    buffer_.reset(new char[capacity_ + 1]);
    buffer_[0] = '\0';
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

std::size_t NumberReader::scanReals(double* out, std::size_t count) {
    if (capacity_ <= 2 * fastLength) {
        return 0;  // as in readShortReal
    }
    char* const buffer = buffer_.get();
    const char* p = buffer + pos_;
    // A number taken here starts before `safe`: at most 27 characters long, it then ends inside the
    // buffer, and the character that ends it is known. The scan needs no bound of its own, since
    // the NUL after the buffer's last byte continues no number.
    const std::size_t margin = atEnd_ ? 0 : fastLength;
    const char* const safe = buffer + (end_ > margin ? end_ - margin : 0);
    std::int64_t line = line_;
    std::int64_t lineStart = lineStart_;
    const char* lastStart = nullptr;
    std::int64_t lastLine = 0;
    std::int64_t lastLineStart = 0;
    std::size_t done = 0;
    while (done < count) {
        while (isSpace(static_cast<unsigned char>(*p))) {
            if (*p == '\n') {
                ++line;
                lineStart = base_ + (p + 1 - buffer);
            }
            ++p;
        }
        if (p >= safe) {
            break;
        }
        // The shape readShortReal takes: a sign, digits with an optional point (one digit at
        // least), and an exponent only where a digit follows its marker and sign. Up to 19 digits
        // fit the integer, so m is the exact decimal without its point.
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
        // m below 2^53 and 10^|scale| are exact doubles, so one multiplication or division, rounded
        // once, is the correctly rounded value; a zero is a zero at any scale.
        double magnitude = 0;
        if (m != 0) {
            if (m > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) {
                break;
            }
            magnitude = scale < 0 ? static_cast<double>(m) / exactTens[-scale]
                                  : static_cast<double>(m) * exactTens[scale];
        }
        out[done++] = negative ? -magnitude : magnitude;
        lastStart = p;
        lastLine = line;
        lastLineStart = lineStart;
        p = q;
    }
    pos_ = static_cast<std::size_t>(p - buffer);
    line_ = line;
    lineStart_ = lineStart;
    if (lastStart != nullptr) {
        startLine_ = lastLine;
        startColumn_ = base_ + (lastStart - buffer) - lastLineStart + 1;
    }
    return done;
}

std::size_t NumberReader::readReals(double* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count && !failed_) {
        if (!atEnd_ && end_ - pos_ <= fastLength) {
            refill(capacity_ - 1);  // keeps the unread bytes and fills the rest
        }
        const std::size_t got = scanReals(out + done, count - done);
        done += got;
        // Where the scan cannot go on (a number it does not take, the end of the file, or a buffer
        // too small for it), one read of the general kind decides.
        if (got == 0 && done < count && readReal(out[done])) {
            ++done;
        }
    }
    return done;
}

}  // namespace morvane
