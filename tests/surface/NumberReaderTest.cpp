#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "surface/NumberReader.h"
#include "tests/support/Equality.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SurfaceText.h"

namespace morvane {
namespace {

using test::same;
using test::sameDouble;

struct Read {
    bool ok;
    double value;
    std::int64_t line;
    std::int64_t column;
    bool operator==(const Read& o) const {
        return ok == o.ok && same(value, o.value) && line == o.line && column == o.column;
    }
};

// Reads the file to its first failure with the given pattern of reals (r) and integers (i).
std::vector<Read> readAll(const std::string& path, const std::string& pattern, std::size_t bufferSize) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    std::vector<Read> out;
    {
        NumberReader reader(f, bufferSize);
        for (std::size_t n = 0; !reader.failed(); ++n) {
            Read r{};
            r.value = -12345;
            if (pattern[n % pattern.size()] == 'i') {
                std::int32_t v = -12345;
                r.ok = reader.readInt(v);
                r.value = v;
            } else {
                r.ok = reader.readReal(r.value);
            }
            r.line = reader.startLine();
            r.column = reader.startColumn();
            out.push_back(r);
        }
        Read after{};
        after.value = 7;
        EXPECT_FALSE(reader.readReal(after.value)) << "a failed read fails every later one";
        EXPECT_EQ(after.value, 7);
    }
    std::fclose(f);
    return out;
}

// Numbers cut by the buffer's edge at every place read as with a large buffer.
TEST(NumberReader, BufferEdgesChangeNothing) {
    const std::string content =
        "1e+5 -2.5E-3 .75\r\n+12 -0 7. 1e 3 00042 -.5e1 1E-x\n\t9 123456789 4.0 2147483647 -2147483648 8 "
        "1e3x";
    test::SampleFolder files;
    const std::string path = files.write("edges.dat", content);
    for (const std::string pattern : {"r", "rrriirrrri", "i"}) {
        const std::vector<Read> reference = readAll(path, pattern, NumberReader::defaultBufferSize);
        ASSERT_GT(reference.size(), 1u);
        for (std::size_t size = 1; size <= 12; ++size) {
            EXPECT_EQ(readAll(path, pattern, size), reference)
                << "buffer " << size << ", pattern " << pattern;
        }
    }
}

// The C library's reader on a NUL-terminated text, with the failure rules of the surface file:
// no number, or a value beyond the range (an underflow gives what strtod gives).
std::vector<Read> referenceReals(const std::string& text) {
    std::vector<Read> out;
    const char* p = text.c_str();
    const char* const end = p + text.size();
    while (true) {
        while (p < end && std::strchr(" \t\n\v\f\r", *p) != nullptr) {
            ++p;
        }
        Read r{false, 0, 0, 0};
        char* stop = nullptr;
        errno = 0;
        const double v = p < end ? std::strtod(p, &stop) : 0;
        if (p < end && stop != p && !(errno == ERANGE && std::fabs(v) == HUGE_VAL)) {
            r.ok = true;
            r.value = v;
            p = stop;
        }
        out.push_back(r);
        if (!r.ok) {
            return out;
        }
    }
}

std::string randomReals(std::mt19937& rng, int count) {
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

// Random decimal reals, subnormal, out of range and very long ones among them, read as strtod does.
TEST(NumberReader, RealsMatchTheCLibrary) {
    test::SampleFolder files;
    std::size_t compared = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        const std::string text = randomReals(rng, 200);
        const std::vector<Read> expected = referenceReals(text);
        const std::vector<Read> got = readAll(files.write("reals.dat", text), "r", 64);
        ASSERT_EQ(got.size(), expected.size()) << "seed " << seed;
        compared += got.size();
        for (std::size_t n = 0; n < got.size(); ++n) {
            ASSERT_EQ(got[n].ok, expected[n].ok) << "seed " << seed << ", read " << n;
            if (got[n].ok) {
                ASSERT_PRED2(sameDouble, got[n].value, expected[n].value)
                    << "seed " << seed << ", read " << n;
            }
        }
    }
    EXPECT_GT(compared, 2000u) << "the generator must mostly make valid numbers";
}

// Through the default buffer the common numbers take the quick way (a short decimal computed with
// one exact multiplication or division, or one call of from_chars on the buffer): the same doubles
// as the C library, for the random reals and for short decimals at every exact power of ten.
TEST(NumberReader, QuickWayMatchesTheCLibrary) {
    test::SampleFolder files;
    std::mt19937_64 rng(77);
    std::uniform_int_distribution<std::uint64_t> mantissa(0, 999'999'999'999'999);
    std::uniform_int_distribution<int> digits(1, 17);
    std::uniform_int_distribution<int> scale(-30, 30);
    std::string text;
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
    const std::vector<Read> expected = referenceReals(text);
    const std::vector<Read> got =
        readAll(files.write("reals.dat", text), "r", NumberReader::defaultBufferSize);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t n = 0; n < got.size(); ++n) {
        ASSERT_EQ(got[n].ok, expected[n].ok) << "read " << n;
        if (got[n].ok) {
            ASSERT_PRED2(sameDouble, got[n].value, expected[n].value) << "read " << n;
        }
    }
    EXPECT_GT(got.size(), 20000u);
}

}  // namespace
}  // namespace morvane
