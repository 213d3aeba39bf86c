#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "parallel/Workers.h"

namespace morvane {
namespace {

// The grain of a range over rows: pieces of about elementsPerPiece elements, never less than one
// row, and elementsPerPiece rows when a row has no elements.
TEST(Workers, RowsPerPieceMakesPiecesOfAboutElementsPerPieceAndAtLeastOneRow) {
    constexpr std::int64_t e = Workers::elementsPerPiece;
    static_assert(Workers::rowsPerPiece(1) == e, "usable where a constant is needed");
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, e},         {-3, e},        {1, e}, {3, e / 3}, {1000, e / 1000},
        {e / 2 - 1, 2}, {e / 2 + 1, 1}, {e, 1}, {e + 1, 1}, {std::int64_t{1} << 40, 1},
    };
    for (const auto& [perRow, rows] : cases) {
        EXPECT_EQ(Workers::rowsPerPiece(perRow), rows) << perRow << " elements a row";
    }
}

// A thread for each elementsPerThread of work begun, never none and never more than the cores
// (the largest count of work included, which stands for work of unknown size).
TEST(Workers, ThreadsForTheWorkAreOnePerShareUpToTheCores) {
    constexpr std::int64_t e = Workers::elementsPerThread;
    const int cores = Workers::cores();
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {-1, 1}, {0, 1}, {1, 1}, {e, 1}, {e + 1, 2}, {3 * e, 3}, {3 * e + 1, 4}, {INT64_MAX, cores},
    };
    for (const auto& [elements, threads] : cases) {
        EXPECT_EQ(Workers::threadsFor(elements), std::min<std::int64_t>(threads, cores)) << elements;
    }
}

// Every index of [0, count) is done exactly once, for counts and grains that do not divide each
// other, on one thread and on several: on several, in pieces that start at multiples of the grain
// and hold at most the grain; on one thread, or when the grain covers the range, in one call.
TEST(Workers, EveryIndexOfARangeIsDoneOnceInPiecesOfAtMostTheGrain) {
    for (const int threads : {1, 3, 8}) {
        Workers pool(threads);
        for (const std::int64_t count : {1, 2, 7, 63, 1001, 4097}) {
            for (const std::int64_t grain : {0, 1, 2, 3, 7, 64, 1000, 5000}) {
                std::vector<std::atomic<int>> done(static_cast<std::size_t>(count));
                std::mutex mutex;
                std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
                pool.forRange(count, grain, [&](std::int64_t begin, std::int64_t end) {
                    for (std::int64_t i = begin; i < end; ++i) {
                        ++done[static_cast<std::size_t>(i)];
                    }
                    const std::lock_guard<std::mutex> lock(mutex);
                    pieces.emplace_back(begin, end);
                });
                const auto where = [&] {
                    return testing::Message()
                           << threads << " threads, " << count << " indices, grain " << grain;
                };
                for (const std::atomic<int>& d : done) {
                    ASSERT_EQ(d.load(), 1) << where();
                }
                const std::int64_t step = std::max<std::int64_t>(grain, 1);
                if (threads == 1 || count <= step) {
                    ASSERT_EQ(pieces.size(), 1u) << where();
                    EXPECT_EQ(pieces[0], std::make_pair(std::int64_t{0}, count)) << where();
                    continue;
                }
                EXPECT_EQ(pieces.size(), static_cast<std::size_t>((count + step - 1) / step)) << where();
                for (const auto& [begin, end] : pieces) {
                    EXPECT_EQ(begin % step, 0) << where();
                    EXPECT_EQ(end, std::min(count, begin + step)) << where();
                }
            }
        }
    }
}

// A range without indices calls nothing.
TEST(Workers, AnEmptyRangeCallsNothing) {
    Workers pool(4);
    int calls = 0;
    for (const std::int64_t count : {0, -1, -1000}) {
        pool.forRange(count, 1, [&](std::int64_t, std::int64_t) { ++calls; });
    }
    EXPECT_EQ(calls, 0);
}

// A piece that throws (exhausted memory, say) reaches the caller once every thread has stopped,
// whichever thread ran it, and the pool works on afterwards.
TEST(Workers, AThrowingPieceReachesTheCallerAndThePoolGoesOn) {
    Workers pool(4);
    for (std::int64_t throwing : {std::int64_t{0}, std::int64_t{57}, std::int64_t{99}}) {
        std::vector<std::atomic<int>> ran(100);
        EXPECT_THROW(pool.forRange(100, 1,
                                   [&](std::int64_t begin, std::int64_t end) {
                                       for (std::int64_t i = begin; i < end; ++i) {
                                           ++ran[static_cast<std::size_t>(i)];
                                           if (i == throwing) {
                                               throw std::bad_alloc();
                                           }
                                       }
                                   }),
                     std::bad_alloc)
            << "piece " << throwing;
        for (const std::atomic<int>& count : ran) {
            EXPECT_LE(count.load(), 1);
        }
    }
    std::vector<int> after(1000, 0);
    pool.forRange(1000, 7, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
            after[static_cast<std::size_t>(i)] = 1;
            // A nested range runs inline, as it did before any piece threw.
            pool.forRange(3, 1, [](std::int64_t, std::int64_t) {});
        }
    });
    EXPECT_EQ(std::count(after.begin(), after.end(), 1), 1000);
}

// The threads come up while the first ranges run and join the one in hand as they arrive; a range
// never waits for a thread that has not joined it. Every index is done exactly once, also in ranges
// that end before any thread is up, and a pool ended right after its first range (threads still
// starting one another) stops cleanly, also when it was asked to start them before any range (and
// for more than it has).
TEST(Workers, RangesRunWhileThePoolComesUp) {
    for (int round = 0; round < 20; ++round) {
        Workers pool(8);
        if (round % 4 < 2) {
            pool.prepare(round % 4 == 0 ? 4 : 100);
        }
        for (const std::int64_t count :
             {std::int64_t{2}, std::int64_t{3}, std::int64_t{64}, std::int64_t{5000}}) {
            std::vector<std::atomic<int>> done(static_cast<std::size_t>(count));
            pool.forRange(count, 1, [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t i = begin; i < end; ++i) {
                    ++done[static_cast<std::size_t>(i)];
                }
            });
            for (const std::atomic<int>& d : done) {
                ASSERT_EQ(d.load(), 1) << "round " << round << ", " << count << " indices";
            }
            if (round % 2 == 1) {
                break;  // the pool ends while its threads are still starting
            }
        }
    }
}

// Ranges asked for by several threads at once (a frame laid out on a thread of its own while the
// input is read) take turns: each index of each is done exactly once.
TEST(Workers, RangesFromSeveralThreadsTakeTurns) {
    Workers pool(6);
    constexpr int callers = 4;
    constexpr std::int64_t count = 3000;
    std::vector<std::vector<std::atomic<int>>> done(callers);
    for (auto& d : done) {
        d = std::vector<std::atomic<int>>(count);
    }
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c) {
        threads.emplace_back([&, c] {
            for (int round = 0; round < 50; ++round) {
                pool.forRange(count, 7, [&](std::int64_t begin, std::int64_t end) {
                    for (std::int64_t i = begin; i < end; ++i) {
                        ++done[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
                    }
                });
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int c = 0; c < callers; ++c) {
        for (const std::atomic<int>& d : done[static_cast<std::size_t>(c)]) {
            ASSERT_EQ(d.load(), 50) << "caller " << c;
        }
    }
}

#if defined(__linux__)
// A program started on fewer cores than the machine has (taskset, say) makes a pool of those.
TEST(Workers, ThePoolCountsTheCoresTheProcessMayRunOn) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(Workers::cores(), CPU_COUNT(&allowed));
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int onOne = Workers::cores();
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(onOne, 1);
}
#endif

}  // namespace
}  // namespace morvane
