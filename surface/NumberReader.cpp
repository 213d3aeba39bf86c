#include "surface/NumberReader.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

namespace morvane {

namespace {
bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
// Exponents (written, or from the position of the point) stop growing at this magnitude, far
// beyond the double range and beyond any file's length, so no count can overflow.
constexpr std::int64_t exponentLimit = 1'000'000'000'000'000;
}  // namespace

NumberReader::NumberReader(std::FILE* file, std::size_t bufferSize)
    : file_(file), capacity_(bufferSize < minBufferSize ? minBufferSize : bufferSize) {
    buffer_ = std::make_unique<char[]>(capacity_);
}

int NumberReader::refill(std::size_t ahead) {
    // Keeps the unread bytes and tops the buffer up until `ahead` is inside it or the file ends.
    if (pos_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
        base_ += static_cast<std::int64_t>(pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    while (!atEnd_ && end_ <= ahead) {
        const std::size_t got = std::fread(buffer_.get() + end_, 1, capacity_ - end_, file_);
        end_ += got;
        if (got == 0) {
            atEnd_ = true;
            if (std::ferror(file_)) {
                systemError_ = errno != 0 ? errno : EIO;
            }
        }
    }
    return ahead < end_ ? static_cast<unsigned char>(buffer_[ahead]) : -1;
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
    skipSpace();
    startLine_ = line_;
    startColumn_ = base_ + static_cast<std::int64_t>(pos_) - lineStart_ + 1;
}

bool NumberReader::fail() {
    failed_ = true;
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

bool NumberReader::readReal(double& target) {
    if (failed_) {
        return false;
    }
    begin();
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

}  // namespace morvane
