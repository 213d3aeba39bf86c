#pragma once

// What the number reader's tests share: random reals of every kind and the common forms of real
// data, as text.
#include <cstdio>
#include <random>
#include <string>

#include "tests/support/Equality.h"

namespace morvane {

using test::same;
using test::sameDouble;

inline std::string randomReals(std::mt19937& rng, int count) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto digits = [&](int n) {
        std::string d;
        for (int k = 0; k < n; ++k) {
            d += static_cast<char>('0' + pick(10));
        }
        return d;
    };
    std::string text;
    for (int k = 0; k < count; ++k) {
        std::string number;
        if (pick(3) == 0) {
            number += "+-"[pick(2)];
        }
        const int longOne = pick(40) == 0 ? 900 : 0;
        number += digits(pick(20) + longOne);
        if (pick(2) == 0) {
            number += '.';
            number += digits(pick(20));
        }
        if (number.find_first_of("0123456789") == std::string::npos) {
            number += digits(1);
        }
        if (pick(2) == 0) {
            number += "eE"[pick(2)];
            if (pick(2) == 0) {
                number += "+-"[pick(2)];
            }
            // Now and then an exponent without digits, which ends the number before the 'e'.
            // and now and then one far beyond the double range either way, which ends the sequence.
            const int size = pick(40) == 0 ? 0 : pick(20) == 0 ? 3 : 1 + pick(2);
            number += digits(size);
        }
        text += number;
        text += " \t\n\r\v\f"[pick(6)];
    }
    return text;
}

// Short decimals of every kind the quick ways take (with and without a point, a sign, an exponent,
// at every exact power of ten and beyond), then random reals of every kind.
inline std::string commonReals() {
    std::mt19937_64 rng(77);
    std::uniform_int_distribution<std::uint64_t> mantissa(0, 999'999'999'999'999);
    std::uniform_int_distribution<int> digits(1, 17);
    std::uniform_int_distribution<int> scale(-30, 30);
    // Twenty digits, 2^64 + 1: one more than the quick ways' integer holds.
    std::string text = "18446744073709551617 -184467440737095516.17e2\n";
    for (int n = 0; n < 20000; ++n) {
        const std::uint64_t m = mantissa(rng);
        const std::string d = std::to_string(m).substr(0, static_cast<std::size_t>(digits(rng)));
        const int k = scale(rng);
        // Appended piece by piece, with streams: GCC 12's -Wrestrict misreads chains of + here.
        std::ostringstream number;
        switch (n % 4) {
            case 0:
                number << d << 'e' << k;
                break;
            case 1:
                number << '-' << d.substr(0, d.size() / 2) << '.' << d.substr(d.size() / 2);
                break;
            case 2:
                number << "+0." << d << 'E' << k;
                break;
            default:
                number << '.' << d << "e+" << (k < 0 ? -k : k);
                break;
        }
        text += number.str();
        text += n % 9 == 0 ? "\n" : " ";
    }
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        text += randomReals(random, 200) + " ";
    }
    return text;
}

}  // namespace morvane
