// The token scanner of the number reader: the definition of what a number is and of the value it
// has, read character by character through the buffer for numbers of any length. The quick ways
// (QuickReals.cpp) are its twins for the common numbers.
#include <charconv>
#include <system_error>

#include "numbers/Characters.h"
#include "numbers/DoubleChars.h"
#include "numbers/NumberReader.h"

namespace morvane {

using numbers::exponentLimit;
using numbers::isDigit;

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

// The value of a real as (kept digits) x 10^exponent, the digits without leading zeros; digits
// beyond keptDigits only add a final 1 when any of them is non-zero, which keeps the rounding exact.
struct NumberReader::KeptDigits {
    char* digits;
    int count = 0;
    bool dropped = false;
    std::int64_t exponent = 0;

    void add(int c, bool fraction) {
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
    }
};

// The digits, a point and the digits after it.
void NumberReader::scanSignificand(KeptDigits& kept) {
    for (int c = peek(0); isDigit(c); c = peek(0)) {
        ++pos_;
        kept.add(c, false);
    }
    if (peek(0) == '.') {
        ++pos_;
        for (int c = peek(0); isDigit(c); c = peek(0)) {
            ++pos_;
            kept.add(c, true);
        }
    }
    if (kept.dropped) {
        kept.digits[kept.count++] = '1';
        --kept.exponent;
    }
}

// The written exponent, 0 when there is none: a marker, an optional sign and a digit at least; a
// marker no digit follows is not part of the number.
std::int64_t NumberReader::scanExponent() {
    const int e = peek(0);
    if (e != 'e' && e != 'E') {
        return 0;
    }
    std::size_t at = 1;
    const int s = peek(1);
    if (s == '+' || s == '-') {
        at = 2;
    }
    if (!isDigit(peek(at))) {
        return 0;
    }
    pos_ += at;
    std::int64_t written = 0;
    for (int c = peek(0); isDigit(c); c = peek(0)) {
        ++pos_;
        if (written < exponentLimit) {
            written = written * 10 + (c - '0');
        }
    }
    return s == '-' ? -written : written;
}

namespace {

// The value of the kept digits [digits, digits + count) x 10^exponent, negated when negative; the
// token is written from the character before digits to at most end. False when it lies beyond the
// double range.
bool valueOf(char* digits, int count, std::int64_t exponent, bool negative, char* end, double& value) {
    // Few enough digits for one integer: one rounding may give the value.
    if (count <= 19) {
        std::uint64_t m = 0;
        for (int k = 0; k < count; ++k) {
            m = m * 10 + static_cast<std::uint64_t>(digits[k] - '0');
        }
        double magnitude = 0;
        if (numbers::exactDecimal(m, exponent, magnitude)) {
            value = negative ? -magnitude : magnitude;
            return true;
        }
    }
    // Otherwise the kept digits and the exponent as one token for std::from_chars, which rounds
    // correctly.
    char* first = digits;
    if (negative) {
        *--first = '-';
    }
    char* last = digits + count;
    *last++ = 'e';
    last = std::to_chars(last, end, exponent).ptr;
    const auto result = numbers::doubleFromChars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Below 1 in magnitude, out of range can only mean too small: the nearest double is a zero.
        if (count + exponent > 0) {
            return false;
        }
        value = negative ? -0.0 : 0.0;
    } else if (result.ec != std::errc()) {
        return false;
    }
    return true;
}

}  // namespace

bool NumberReader::readRealToken(double& target) {
    bool negative = false;
    if (!scanSign(true, negative)) {
        return fail();
    }
    char* const digits = token_.data() + 1;
    KeptDigits kept{digits};
    scanSignificand(kept);
    std::int64_t exponent = kept.exponent + scanExponent();
    int count = kept.count;
    if (count == 0) {
        digits[count++] = '0';
    }
    if (exponent > 2 * exponentLimit) {
        exponent = 2 * exponentLimit;
    } else if (exponent < -2 * exponentLimit) {
        exponent = -2 * exponentLimit;
    }
    double value = 0;
    if (!valueOf(digits, count, exponent, negative, token_.data() + token_.size(), value)) {
        return fail();
    }
    target = value;
    return true;
}

}  // namespace morvane
