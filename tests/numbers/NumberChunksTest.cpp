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

// What a reader gives for reads of the reals in chunks (each chunk as one readReals, or as that
// many calls of readReal), then one readInt: every value's bits (a target left alone keeps its
// marker), how many each chunk read, where each chunk's last read began, and the system error.
struct ChunkedReads {
    std::vector<double> values;
    std::vector<std::size_t> counts;
    std::vector<std::int64_t> places;
    int systemError = 0;
    bool integerRead = false;
    std::int32_t integer = -1;
    std::int64_t integerLine = 0;
    std::int64_t integerColumn = 0;

    bool operator==(const ChunkedReads& o) const {
        if (values.size() != o.values.size()) {
            return false;
        }
        for (std::size_t n = 0; n < values.size(); ++n) {
            if (std::memcmp(&values[n], &o.values[n], sizeof(double)) != 0) {
                return false;
            }
        }
        return counts == o.counts && places == o.places && systemError == o.systemError &&
               integerRead == o.integerRead && integer == o.integer && integerLine == o.integerLine &&
               integerColumn == o.integerColumn;
    }
};

std::ostream& operator<<(std::ostream& out, const ChunkedReads& r) {
    out << "counts";
    for (std::size_t c : r.counts) {
        out << ' ' << c;
    }
    out << ", places";
    for (std::int64_t p : r.places) {
        out << ' ' << p;
    }
    out << ", integer " << r.integerRead << ' ' << r.integer << " at " << r.integerLine << ':'
        << r.integerColumn << ", error " << r.systemError;
    return out;
}

// Blocks of any size are split across the cores, so that these small files take the path of a
// large one.
ChunkedReads readChunks(const std::string& path, const std::vector<std::size_t>& chunks,
                        std::size_t bufferSize, bool bulk) {
    ChunkedReads r;
    std::size_t total = 0;
    for (std::size_t c : chunks) {
        total += c;
    }
    r.values.assign(total, -12345.0);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    {
        NumberReader reader(f, bufferSize, 0);
        double* out = r.values.data();
        for (std::size_t c : chunks) {
            std::size_t got = 0;
            if (bulk) {
                got = reader.readReals(out, c);
            } else {
                while (got < c && reader.readReal(out[got])) {
                    ++got;
                }
            }
            out += c;
            r.counts.push_back(got);
            r.places.push_back(reader.startLine());
            r.places.push_back(reader.startColumn());
        }
        r.integerRead = reader.readInt(r.integer);
        r.integerLine = reader.startLine();
        r.integerColumn = reader.startColumn();
        r.systemError = reader.systemError();
    }
    std::fclose(f);
    return r;
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int n = 0; n < times; ++n) {
        text += piece;
    }
    return text;
}

// Reading many reals at once gives what reading them one by one gives, for every buffer size (so
// with numbers cut by the buffer's edge at every place) and every way of cutting the reads into
// chunks: the values, the count, where the last read began, and what follows.
TEST(NumberReader, ManyRealsAtOnceReadAsOneByOne) {
    const std::string tricky =
        "1e+5 -2.5E-3 .75\r\n+12 -0 7. 1e 3 00042 -.5e1 9007199254740992 9007199254740993 "
        "9007199254740995 1234567890123456789 12345678901234567890 0.1234567890123456789 "
        "0000000000000000000000000.5 1e22 1e23 1e-22 1e-23 123e-24 4.9e-324 1e-400 -0e999 1e0000 "
        "1e00001 1.5.3 1-2 +.5 5e+ 6E- 7e-8 \v\f";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"ShortDecimals", repeated("12.5 -3.25\t0.001\n7 -0.5e2\r\n", 40)},
        {"TrickyNumbers", repeated(tricky, 3) + "2"},
        {"EndsInsideANumber", repeated("1.5 ", 60) + "3.25"},
        {"EndsAfterTheSign", repeated("1.5 ", 60) + "-"},
        {"EndsAtTheExponent", repeated("1.5 ", 60) + "2e+"},
        {"BadToken", repeated("1.5 ", 50) + "12abc 4 5"},
        {"LonePoint", repeated("1.5 ", 50) + ". 4"},
        {"OutOfRange", repeated("1.5 ", 50) + "1e400 4"},
        {"HugeToken", repeated("1.5 ", 50) + std::string(900, '7') + ".5 " + repeated("2.5 ", 50)},
        {"HugeExponent", repeated("1.5 ", 50) + "1e-" + std::string(300, '0') + "5 4"},
        {"NulByte", repeated("1.5 ", 50) + std::string("3\0 4", 4)},
        {"TrailingText", repeated("1.5 ", 70) + "junk\x01\xff"},
        {"OnlySpace", " \n\r\n\t "},
        {"Empty", ""},
    };
    const std::vector<std::vector<std::size_t>> chunkings = {
        {0, 400}, {1, 2, 3, 5, 8, 13, 400}, {70, 70, 70}};
    test::SampleFolder files;
    for (const auto& c : cases) {
        const std::string path = files.write("many.dat", c.text);
        for (const auto& chunks : chunkings) {
            const ChunkedReads reference = readChunks(path, chunks, NumberReader::defaultBufferSize, false);
            for (std::size_t size :
                 {std::size_t{4}, std::size_t{9}, std::size_t{129}, std::size_t{130}, std::size_t{131},
                  std::size_t{150}, std::size_t{200}, std::size_t{1000}, NumberReader::defaultBufferSize}) {
                EXPECT_EQ(readChunks(path, chunks, size, true), reference)
                    << c.name << ", buffer " << size << ", first chunk " << chunks[0];
            }
        }
    }
}

// The same on random reals, long and out of range ones among them.
TEST(NumberReader, ManyRandomRealsAtOnceReadAsOneByOne) {
    test::SampleFolder files;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const std::string path = files.write("random.dat", randomReals(rng, 300));
        const std::vector<std::size_t> chunks = {seed % 7, 100, 250};
        const ChunkedReads reference = readChunks(path, chunks, NumberReader::defaultBufferSize, false);
        for (std::size_t size : {std::size_t{131}, std::size_t{1000}, NumberReader::defaultBufferSize}) {
            EXPECT_EQ(readChunks(path, chunks, size, true), reference)
                << "seed " << seed << ", buffer " << size;
        }
    }
}

// The quick ways are twins of the token scanner, which defines every value: through a buffer too
// small for them (128 bytes: no more than twice their longest number) the token scanner reads alone;
// through the default buffer the quick ways take what they can, one by one or many at once, on the
// cores too. Every value is the token scanner's bit for bit, with the same counts and places.
TEST(NumberReader, QuickWaysReadAsTheTokenScanner) {
    test::SampleFolder files;
    const std::string path = files.write("common.dat", commonReals());
    const std::vector<std::size_t> chunks = {3, 20000, 5000};
    const ChunkedReads definition = readChunks(path, chunks, 128, false);
    EXPECT_GT(definition.counts[1], 19000u);
    EXPECT_EQ(readChunks(path, chunks, NumberReader::defaultBufferSize, false), definition) << "one by one";
    EXPECT_EQ(readChunks(path, chunks, NumberReader::defaultBufferSize, true), definition) << "many at once";
    EXPECT_EQ(readChunks(path, chunks, 129, true), definition) << "the smallest buffer they take";
}

// Short decimals with every kind of white space and some line ends, about 7 characters each.
std::string shortDecimals(int count, int seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += std::to_string(static_cast<int>(rng() % 2000) - 1000) + "." + std::to_string(rng() % 1000);
        text += " \t\n\r\v\f  "[rng() % 8];
    }
    return text;
}

// A block of the buffer is parsed in pieces on several cores. With pieces of a few hundred bytes,
// an unusual number is placed at many places around their edges, and every result (values, counts,
// places, what the next read finds) is that of the reads one by one, whatever the number of threads;
// rows of targets take the same values as one run of them.
TEST(NumberReader, BlocksOnSeveralCoresReadAsOneByOne) {
    const struct {
        const char* name;
        std::string token;
    } unusual[] = {
        {"BadToken", "12abc"},
        {"OutOfRange", "1e400"},
        {"LongNumber", "0.12345678901234567890123"},
        {"HugeToken", std::string(900, '3')},
        {"ExponentWithoutDigits", "5e 6"},
        {"LonePoint", "."},
        {"NulByte", std::string("4\0", 2)},
        {"LineEnds", "\n\n\r\n"},
        {"NumbersWithoutSpace", "1.5.25-3+4"},
    };
    const std::size_t sizes[] = {2048, 3001, 8192};
    test::SampleFolder files;
    std::vector<std::string> texts;
    std::vector<std::string> names;
    for (const auto& u : unusual) {
        for (int before : {0, 30, 35, 36, 37, 70, 150, 300}) {
            texts.push_back(shortDecimals(before, before) + u.token + " " + shortDecimals(700, 1));
            names.push_back(std::string(u.name) + " after " + std::to_string(before));
        }
    }
    // Short files and trailing text: the numbers end before the reads do, or text follows them.
    texts.push_back(shortDecimals(600, 2) + "17.5");
    names.push_back("EndsInsideANumber");
    texts.push_back(shortDecimals(600, 3) + "junk\x01\xff");
    names.push_back("TrailingText");
    const std::vector<std::vector<std::size_t>> chunkings = {{2000}, {333, 1}, {600, 1}, {598, 2, 5}};
    for (int threads : {1, 2, 4, 7}) {
        Workers::setSharedThreads(threads);
        for (std::size_t t = 0; t < texts.size(); ++t) {
            const std::string path = files.write("block.dat", texts[t]);
            for (const auto& chunks : chunkings) {
                const ChunkedReads reference =
                    readChunks(path, chunks, NumberReader::defaultBufferSize, false);
                for (std::size_t size : sizes) {
                    ASSERT_EQ(readChunks(path, chunks, size, true), reference)
                        << names[t] << ", " << threads << " threads, buffer " << size << ", first chunk "
                        << chunks[0];
                }
            }
            // Rows of 7 targets each.
            const std::vector<double> flat =
                readChunks(path, {707}, NumberReader::defaultBufferSize, false).values;
            std::FILE* f = std::fopen(path.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            std::vector<std::unique_ptr<double[]>> rows(101);
            for (auto& row : rows) {
                row = std::make_unique<double[]>(7);
                std::fill(row.get(), row.get() + 7, -12345.0);
            }
            NumberReader reader(f, 2048, 0);
            const std::size_t got = reader.readReals(rows.data(), rows.size(), 7);
            std::fclose(f);
            for (std::size_t k = 0; k < flat.size(); ++k) {
                ASSERT_PRED2(sameDouble, rows[k / 7][k % 7], flat[k]) << names[t] << ", target " << k;
            }
            EXPECT_EQ(got, readChunks(path, {707}, NumberReader::defaultBufferSize, false).counts[0])
                << names[t];
        }
    }
    Workers::setSharedThreads(Workers::cores());
}

}  // namespace
}  // namespace morvane
