#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "geometry/Point3.h"
#include "memory/FreshPages.h"
#include "parallel/Workers.h"

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace morvane {
namespace {

// Every test runs on one thread and on the whole pool: the long blocks take another way on each.
class FreshPages : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { Workers::setSharedThreads(GetParam() == 0 ? Workers::cores() : GetParam()); }
    void TearDown() override { Workers::setSharedThreads(Workers::cores()); }
};

constexpr std::size_t longDoubles = fresh::longRowBytes / sizeof(double);

// Rows short and long, around the length where the long way begins, hold what is written in them;
// cleared rows start as zeros (Point3s as constructed), however their memory came.
TEST_P(FreshPages, RowsOfEverySizeAreUsable) {
    for (std::size_t count :
         {std::size_t{1}, std::size_t{1000}, longDoubles - 1, longDoubles, 3 * longDoubles}) {
        SCOPED_TRACE(count);
        for (RowContents contents : {RowContents::Unwritten, RowContents::PartlyWritten}) {
            std::unique_ptr<double[]> row(newRow<double>(count, contents));
            ASSERT_NE(row, nullptr);
            for (std::size_t k = 0; k < count; ++k) {
                row[k] = static_cast<double>(k);
            }
            EXPECT_EQ(row[count - 1], static_cast<double>(count - 1));
            EXPECT_EQ(row[count / 2], static_cast<double>(count / 2));
        }

        const std::size_t points = count / 3 + 1;
        std::unique_ptr<Point3[]> cleared(newRow<Point3>(points, RowContents::Cleared));
        ASSERT_NE(cleared, nullptr);
        std::size_t nonZero = 0;
        for (std::size_t k = 0; k < points; ++k) {
            nonZero += cleared[k].x != 0 || cleared[k].y != 0 || cleared[k].z != 0;
        }
        EXPECT_EQ(nonZero, 0u);
        cleared[points - 1].y = 2;
        EXPECT_EQ(cleared[points - 1].y, 2);
    }
}

#if defined(__linux__)
#if defined(__GLIBC__)
// Blocks of a megabyte and more come mapped afresh from the start, never from memory an earlier test
// gave back, so that only a row made ready can have its pages in place when it comes.
[[maybe_unused]] const int freshMappings = mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif

// How many of the pages wholly inside [memory, memory + bytes) are resident.
std::size_t residentPages(const void* memory, std::size_t bytes, std::size_t& pages) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) & ~(page - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(page - 1);
    pages = (last - first) / page;
    std::vector<unsigned char> resident(pages);
    if (mincore(reinterpret_cast<void*>(first), last - first, resident.data()) != 0) {
        return 0;
    }
    std::size_t count = 0;
    for (unsigned char r : resident) {
        count += r & 1;
    }
    return count;
}

// A long row, from the shortest on, comes with its pages in place before anything is written to it.
TEST_P(FreshPages, LongRowsComeWithTheirPagesReady) {
    const std::size_t count = longDoubles;
    std::unique_ptr<double[]> row(newRow<double>(count, RowContents::Unwritten));
    ASSERT_NE(row, nullptr);
    std::size_t pages = 0;
    const std::size_t resident = residentPages(row.get(), count * sizeof(double), pages);
    EXPECT_EQ(resident, pages);
    EXPECT_GT(pages, 1000u) << "4 MB";
}

// On one thread, a row far shorter than a long one, yet of many pages, comes with them in place too
// (2 MB: mapped afresh, see above).
TEST_P(FreshPages, OnOneThreadRowsOfManyPagesComeWithThemReady) {
    if (Workers::shared().threadCount() > 1) {
        GTEST_SKIP() << "on the pool, such a row's pages come as it is written";
    }
    const std::size_t count = (std::size_t{2} << 20) / sizeof(double);
    static_assert((std::size_t{2} << 20) < fresh::longRowBytes);
    std::unique_ptr<double[]> row(newRow<double>(count, RowContents::Unwritten));
    ASSERT_NE(row, nullptr);
    std::size_t pages = 0;
    EXPECT_EQ(residentPages(row.get(), count * sizeof(double), pages), pages);
    EXPECT_GT(pages, 500u) << "2 MB";
}

// A row that is only written in part gets its pages as they are written, however long it is.
TEST_P(FreshPages, PartlyWrittenRowsGetTheirPagesAsTheyAreWritten) {
    const std::size_t count = 2 * longDoubles;
    std::unique_ptr<double[]> row(newRow<double>(count, RowContents::PartlyWritten));
    ASSERT_NE(row, nullptr);
    row[count / 2] = 1;
    std::size_t pages = 0;
    const std::size_t resident = residentPages(row.get(), count * sizeof(double), pages);
    EXPECT_LT(resident, pages / 2);
    EXPECT_GT(pages, 2000u) << "8 MB";
}
#endif

// A vector keeps its elements across every growth, from short blocks to ones that are mapped on
// their own (where the system has that way, aligned to a huge page), and fillFresh writes every
// element of a fresh block.
TEST_P(FreshPages, VectorsOfEverySizeAreUsable) {
    std::vector<double, UnclearedAllocator<double>> v;
    for (std::size_t count : {std::size_t{10}, std::size_t{100000}, fresh::hugePage / sizeof(double),
                              3 * fresh::hugePage / sizeof(double) + 5}) {
        SCOPED_TRACE(count);
        const std::size_t before = v.size();
        v.resize(count);
        for (std::size_t k = before; k < count; ++k) {
            v[k] = static_cast<double>(k);
        }
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < count; ++k) {
            wrong += v[k] != static_cast<double>(k);
        }
        EXPECT_EQ(wrong, 0u);
        if (count * sizeof(double) >= fresh::hugePage && fresh::mapsLargeBlocks()) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % fresh::hugePage, 0u);
        }
        std::vector<double, UnclearedAllocator<double>> filled;
        filled.resize(count);
        fillFresh(filled.data(), count, -0.5);
        std::size_t unfilled = 0;
        for (double h : filled) {
            unfilled += h != -0.5;
        }
        EXPECT_EQ(unfilled, 0u);
    }
    v = {};
}

TEST(UnclearedAllocator, AVectorBeyondTheAddressSpaceThrows) {
    UnclearedAllocator<double> allocator;
    EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / sizeof(double) + 1)), std::bad_alloc);
}

INSTANTIATE_TEST_SUITE_P(Memory, FreshPages, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param == 1 ? "OneThread" : "EveryCore"; });

}  // namespace
}  // namespace morvane
