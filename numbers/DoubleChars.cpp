#include "numbers/DoubleChars.h"

#if defined(__EMSCRIPTEN__)

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace morvane::numbers {

std::from_chars_result doubleFromChars(const char* first, const char* last, double& value) {
    const char* p = first;
    if (p != last && *p == '-') {
        ++p;
    }
    // What strtod would take and from_chars does not: a blank, a sign after the one '-', "0x".
    if (p == last || *p == '+' || *p == '-' || std::isspace(static_cast<unsigned char>(*p))) {
        return {first, std::errc::invalid_argument};
    }
    const char* stop = last;
    if (*p == '0' && p + 1 != last && (p[1] == 'x' || p[1] == 'X')) {
        stop = p + 1;  // from_chars reads the 0 alone
    }
    // strtod needs the text to end: a copy, on the stack when short.
    char small[64];
    std::string large;
    const auto length = static_cast<std::size_t>(stop - first);
    char* text = small;
    if (length >= sizeof small) {
        large.assign(first, length);
        text = large.data();
    } else {
        std::memcpy(small, first, length);
        small[length] = '\0';
    }
    char* end = nullptr;
    errno = 0;
    const double read = std::strtod(text, &end);
    if (end == text) {
        return {first, std::errc::invalid_argument};
    }
    const char* const ptr = first + (end - text);
    // ERANGE with a subnormal result is a value from_chars gives; with a zero or an infinity it
    // is out of range.
    if (errno == ERANGE && (read == 0 || std::isinf(read))) {
        return {ptr, std::errc::result_out_of_range};
    }
    value = read;
    return {ptr, std::errc()};
}

std::to_chars_result doubleToChars(char* first, char* last, double value) {
    char text[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (digits == 17 || std::strtod(text, nullptr) == value || std::isnan(value)) {
            break;
        }
    }
    const std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(last - first)) {
        return {last, std::errc::value_too_large};
    }
    std::memcpy(first, text, length);
    return {first + length, std::errc()};
}

}  // namespace morvane::numbers

#endif
