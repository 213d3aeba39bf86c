#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>

#include "surface/Surface.h"
#include "tests/support/Equality.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SurfaceText.h"

namespace morvane {
namespace {

using Status = ReadReport::Status;
using Clock = std::chrono::steady_clock;

// A bound that still catches a hang or work that grows with the counts rather than the file (those
// take minutes or forever), yet leaves room for a busy two-core machine: generous for optimized
// builds, ten times that for unoptimized or instrumented ones, which run the same code several
// times slower.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr double loadSeconds = 60.0;
#else
constexpr double loadSeconds = 6.0;
#endif

// Loads (and builds) a Surface, failing the test when that takes too long.
std::unique_ptr<Surface> timedLoad(const std::string& path) {
    const auto start = Clock::now();
    auto s = std::make_unique<Surface>(path.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(seconds, loadSeconds) << path;
    return s;
}

// What every Surface must hold, whatever the file: grids exactly as large as the counts say,
// within the bound, finite vertices.
void expectConsistent(const Surface& s) {
    if (s.readReport.status == Status::TooLarge) {
        EXPECT_EQ(s.rowCount(), 0);
        EXPECT_EQ(s.colCount(), 0);
    }
    EXPECT_LE(s.rowCount(), Surface::maxGridPoints);
    EXPECT_LE(s.colCount(), Surface::maxGridPoints);
    if (s.rowCount() > 0 && s.colCount() > 0) {
        EXPECT_LE(std::int64_t{s.rowCount()} * s.colCount(), Surface::maxGridPoints);
    }
    // A grid is allocated only when something is stored in it: a count of 0 or less in either
    // direction leaves even the row references out.
    const bool points = s.rowCount() > 0 && s.colCount() > 0;
    ASSERT_EQ(!s.heightGrid(), !points);
    ASSERT_EQ(!s.vertexGrid(), !points);
    ASSERT_EQ(!s.triangleGrid(), s.triangleRows() == 0 || s.triangleCols() == 0);
    std::int64_t badRows = 0;
    std::int64_t badVertices = 0;
    for (int i = 0; points && i < s.rowCount(); ++i) {
        if (s.heightGrid()[i] == nullptr || s.vertexGrid()[i] == nullptr) {
            ++badRows;
            continue;
        }
        for (int j = 0; j < s.colCount(); ++j) {
            const Point3 v = s.vertexGrid()[i][j];
            badVertices += !(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        }
    }
    for (std::int64_t r = 0; s.facetGrid() && r < s.triangleRows(); ++r) {
        badRows += s.facetGrid()[r] == nullptr;
    }
    EXPECT_EQ(badRows, 0) << "rows allocated against the counts";
    EXPECT_EQ(badVertices, 0) << "vertices that are not finite";
}

struct HostileCase {
    const char* name;
    std::string content;
    Status status;
    int rows;
    int cols;
};
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

const HostileCase hostileCases[] = {
    {"LargestCounts", "0 1 1\n2147483647 2147483647\n1 2 3\n", Status::TooLarge, 0, 0},
    {"HugeGridThreeHeights", "0 1 1\n100000 100000\n1 2 3\n", Status::TooLarge, 0, 0},
    {"RowsBeyondBound", "0 1 1\n4194305 0\n", Status::TooLarge, 0, 0},
    {"ColumnsBeyondBound", "0 1 1\n-1 2147483647\n", Status::TooLarge, 0, 0},
    {"JustAboveBound", "0 1 1\n2049 2048\n", Status::TooLarge, 0, 0},
    {"MostNegativeCounts", "0 1 1\n-2147483648 -2147483648\n1 2 3\n", Status::Complete, INT32_MIN, INT32_MIN},
    {"NegativeRowsLargeColumns", "0 1 1\n-5 4194304\n", Status::Complete, -5, 4194304},
    {"ZeroCounts", "0 1 1\n0 0\n1 2 3\n", Status::Complete, 0, 0},
    {"ManyRowsNoColumns", "0 1 1\n4194304 0\n", Status::Complete, 4194304, 0},
    {"OnlyTheLight", "0 1 1\n", Status::Stopped, 0, 0},
    {"EndsInsideHeights", "0 1 1\n300 300\n" + std::string(2000, '7').insert(0, "1 2 3 "), Status::Stopped,
     300, 300},
    // Two megabytes of digits in one number, then a height that overflows.
    {"EndlessNumber", "0 1 1\n2 2\n" + std::string(2'000'000, '3') + " 1 2 " + std::string(400, '9'),
     Status::Stopped, 2, 2},
    {"EndlessExponent", "0 1 1\n1 1\n1e" + std::string(1'000'000, '9'), Status::Stopped, 1, 1},
};

class HostileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileTest, LoadsQuicklyIntoTheDefinedState) {
    const HostileCase& c = GetParam();
    test::SampleFolder files;
    auto s = timedLoad(files.write("hostile.dat", c.content));
    EXPECT_EQ(s->readReport.status, c.status);
    EXPECT_EQ(s->rowCount(), c.rows);
    EXPECT_EQ(s->colCount(), c.cols);
    if (c.status == Status::TooLarge) {
        EXPECT_EQ(s->readReport.line, 2) << "the report points at the row count";
        EXPECT_EQ(s->readReport.column, 1);
    }
    expectConsistent(*s);
    s->zoom(1.1);
    s->rebuild();
    expectConsistent(*s);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileTest, ::testing::ValuesIn(hostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Hostile, EndlessNumberReadsAsItsValue) {
    test::SampleFolder files;
    // 10^1000000 written out, taken back by the exponent.
    auto s = timedLoad(
        files.write("long.dat", std::string(1, '1').append(1'000'000, '0').append("e-1000000 2 3 1 1 4")));
    EXPECT_EQ(s->lightInit.x, 1);
    EXPECT_EQ(s->readReport.status, Status::Complete);
    EXPECT_EQ(s->heightGrid()[0][0], 4);
}

TEST(Hostile, EndsInsideHeightsKeepsWhatWasReadAndZeroElsewhere) {
    test::SampleFolder files;
    auto s = timedLoad(files.write("short.dat", "0 1 1\n2 3\n5 -4"));
    EXPECT_EQ(s->readReport.status, Status::Stopped);
    EXPECT_EQ(s->readReport.expected, "a real number for height row 1, column 3");
    EXPECT_EQ(s->heightGrid()[0][0], 5);
    EXPECT_EQ(s->heightGrid()[0][1], -4);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(s->heightGrid()[1][j], 0);
        EXPECT_EQ(s->vertexGrid()[1][j].y, 0);
    }
    EXPECT_EQ(s->heightGrid()[0][2], 0);
    EXPECT_EQ(s->vertexGrid()[0][0].y, 1200);
}

// A megabyte of random bytes, and one of random characters that numbers are made of.
class RandomFileTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomFileTest, LoadsQuicklyIntoAConsistentState) {
    test::SampleFolder files;
    std::mt19937 rng(GetParam());
    std::string bytes(1 << 20, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(rng() & 0xff);
    }
    auto s = timedLoad(files.write("bytes.dat", bytes));
    expectConsistent(*s);

    const char alphabet[] = "0123456789 \n.-+eE";
    for (char& b : bytes) {
        b = alphabet[rng() % (sizeof alphabet - 1)];
    }
    s = timedLoad(files.write("numbers.dat", bytes));
    expectConsistent(*s);
    EXPECT_NE(s->readReport.status, Status::NotRead);
}

INSTANTIATE_TEST_SUITE_P(Hostile, RandomFileTest, ::testing::Values(1u, 2u, 3u, 20261222u));

TEST(Hostile, ThousandByThousandLoadsInBoundedTime) {
    std::string text = "0.3 1 -0.2\n1000 1000\n";
    text.reserve(10'000'000);
    std::mt19937 rng(7);
    for (int i = 0; i < 1000; ++i) {
        for (int j = 0; j < 1000; ++j) {
            text += std::to_string(static_cast<int>(rng() % 200000) - 100000);
            text += ".";
            text += std::to_string(rng() % 1000);
            text += j + 1 < 1000 ? ' ' : '\n';
        }
    }
    test::SampleFolder files;
    auto s = timedLoad(files.write("big.dat", text));
    EXPECT_EQ(s->readReport.status, Status::Complete);
    EXPECT_EQ(s->triangleRows(), 1998);
    EXPECT_EQ(s->triangleCols(), 999);
}

TEST(Hostile, DirectoryAsFileGivesEmptySurface) {
    test::SampleFolder files;
    auto s = timedLoad(files.path(""));
    EXPECT_TRUE(s->readReport.status == Status::NotOpened || s->readReport.status == Status::Stopped);
    EXPECT_EQ(s->rowCount(), 0);
    EXPECT_EQ(s->colCount(), 0);
    expectConsistent(*s);
}

}  // namespace
}  // namespace morvane
