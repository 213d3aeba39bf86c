#pragma once

#include <charconv>

// std::from_chars for a double, as the standard defines it: an optional '-', no '+', no leading
// blank, no hexadecimal prefix; out of range leaves the value as it was. emscripten's C++ library
// has no floating-point from_chars, so its build reads the same token with strtod, which rounds
// correctly too (DoubleChars.cpp); every other build calls the standard one. Likewise the shortest
// text that reads back as the double, for messages (there from printf's %.17g and shorter, which
// may write an exponent where std::to_chars would not).
namespace morvane::numbers {

#if defined(__EMSCRIPTEN__)
std::from_chars_result doubleFromChars(const char* first, const char* last, double& value);
std::to_chars_result doubleToChars(char* first, char* last, double value);
#else
inline std::from_chars_result doubleFromChars(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value);
}
inline std::to_chars_result doubleToChars(char* first, char* last, double value) {
    return std::to_chars(first, last, value);
}
#endif

}  // namespace morvane::numbers
