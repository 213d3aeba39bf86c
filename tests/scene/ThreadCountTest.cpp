#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "parallel/Workers.h"
#include "platform/recording/RecordingWindow.h"
#include "scene/Commands.h"
#include "scene/Scene.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/SurfaceText.h"

namespace morvane {
namespace {

using platform::Event;

// Everything a run of frames leaves to see: every fill of every frame in paint order, and the bits
// of every stored normal and light cosine after each frame.
struct FrameRun {
    std::vector<Event> fills;
    std::vector<unsigned char> lighting;
};

FrameRun runFrames(const std::string& text, int threads) {
    Workers::setSharedThreads(threads);
    test::OpenedScene opened(text);
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    FrameRun run;
    auto frame = [&] {
        window.clearLog();
        platform::invalidate(window);
        scene.paint(window);
        for (const Event& e : window.events) {
            if (e.kind == Event::Kind::Fill) {
                run.fills.push_back(e);
            }
        }
        const Surface& s = *scene.surface;
        for (std::int64_t r = 0; r < s.triangleRows(); ++r) {
            const auto* row = reinterpret_cast<const unsigned char*>(s.triangleGrid()[r]);
            run.lighting.insert(run.lighting.end(), row, row + sizeof(Triangle) * s.triangleCols());
        }
    };
    frame();
    for (const auto& op : operations) {
        scene.command(op.command, window);
        scene.step(StepUp);
        frame();
        scene.step(StepDown);
        scene.step(StepDown);
        frame();
    }
    scene.command(cmd::Reset, window);
    frame();
    return run;
}

// A grid large enough that every stage is split into many pieces: one thread and several give the
// same frames, fill for fill and bit for bit.
TEST(ThreadCount, OneThreadAndSeveralGiveTheSameFrames) {
    const std::string text = test::bumpyGrid(150, 130);
    const FrameRun one = runFrames(text, 1);
    for (int threads : {2, 5, 16}) {
        const FrameRun many = runFrames(text, threads);
        EXPECT_TRUE(many.fills == one.fills) << threads << " threads";
        EXPECT_TRUE(many.lighting == one.lighting) << threads << " threads";
    }
    EXPECT_EQ(one.fills.size(), 18u * (2 * 150 - 2) * (130 - 1));
    Workers::setSharedThreads(Workers::cores());
}

// A piece that throws (exhausted memory, say) reaches the caller once every thread has stopped,
// whichever thread ran it, and the pool works on afterwards.
TEST(ThreadCount, AThrowingPieceReachesTheCallerAndThePoolGoesOn) {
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
TEST(ThreadCount, RangesRunWhileThePoolComesUp) {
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
TEST(ThreadCount, RangesFromSeveralThreadsTakeTurns) {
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
TEST(ThreadCount, ThePoolCountsTheCoresTheProcessMayRunOn) {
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
