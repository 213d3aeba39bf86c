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

#include "numbers/NumberReader.h"
#include "parallel/Workers.h"
#include "tests/numbers/NumberSamples.h"
#include "tests/support/Equality.h"
#include "tests/support/SampleFolder.h"

namespace morvane {
namespace {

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

// The quick way takes a number of up to 64 characters that ends inside the buffer: an exponent's
// marker and sign at the buffer's edge, their digit beyond it, are still the number's. Short
// numbers before it bring it to the edge at every place.
TEST(NumberReader, AnExponentCutByTheBufferStaysTheNumbers) {
    const std::string number = "5.0" + std::string(60, '1') + "5e-0000070";
    test::SampleFolder files;
    for (int before = 0; before < 300; ++before) {
        std::string text;
        for (int k = 0; k < before; ++k) {
            text += "1 ";
        }
        const std::string path = files.write("cut.dat", text + number + " 2033\n");
        const std::vector<Read> reads = readAll(path, "r", 256);
        ASSERT_EQ(reads.size(), static_cast<std::size_t>(before) + 3) << before << " before it";
        EXPECT_TRUE(same(reads[before].value, std::strtod(number.c_str(), nullptr)))
            << before << " before it";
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
    const std::string text = commonReals();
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
