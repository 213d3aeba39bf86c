#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "parallel/Workers.h"
#include "platform/rasterizer/TriangleFill.h"
#include "platform/rasterizer/TriangleRows.h"
#include "tests/platform/rasterizer/RasterFillCases.h"

namespace morvane::platform {
namespace {

// One triangle filled in a size x size frame of its own, in bands of the given height, with the
// fastest rows (for narrow corners, the stepped twin) or the definition's.
std::vector<Colour> filledByRows(RowFill fill, const Corners& corners, std::int32_t size, std::int32_t band) {
    std::vector<Colour> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                               Window::background);
    const PixelFrame frame{pixels.data(), size, size};
    for (std::int32_t top = 0; top < size; top += band) {
        rasterizeTriangleBy(fill, frame, corners, green, top, top + band);
    }
    return pixels;
}

// The stepped rows, which fill nearly every triangle of a frame, against the definition they stand
// for, pixel for pixel: every triangle of small corners and the small cases in every corner order,
// random ones near the frame and far off it, long slivers, and edges from the narrow limit through
// the frame; in bands of one row (no stepping), of seven rows, and the whole frame at once.
TEST(RasterFill, SteppedRowsFillWhatTheDefinitionFills) {
    std::vector<Fill> table;  // the triangles; their colour is not used
    for (int i = 0; i < 25 * 25 * 25; ++i) {
        table.push_back({{{i % 5, i / 5 % 5}, {i / 25 % 5, i / 125 % 5}, {i / 625 % 5, i / 3125 % 5}}});
    }
    for (const SmallCase& c : smallCases) {
        const WindowPoint p[3] = {c.a, c.b, c.c};
        int order[3] = {0, 1, 2};
        do {
            table.push_back({{p[order[0]], p[order[1]], p[order[2]]}});
        } while (std::next_permutation(order, order + 3));
    }
    constexpr std::int32_t size = 40;
    // The narrow limit, as a corner (it lies well inside the int32 range).
    const auto limit = static_cast<std::int32_t>(std::min<std::int64_t>(narrowLimit, int32Max / 2));
    std::mt19937 random(31);
    std::uniform_int_distribution<int> near(-10, size + 10);
    std::uniform_int_distribution<int> far(-5000, 5000);
    std::uniform_int_distribution<int> sliver(0, 3);
    std::uniform_int_distribution<int> wide(-limit + 100, limit - 100);
    for (int n = 0; n < 400; ++n) {
        Corners corners;
        randomCorners(random, n, near, far, sliver, corners);
        if (n % 5 == 3) {
            // An edge between two points near the narrow limit, mirrored about a point of the frame.
            const WindowPoint m{near(random), near(random)};
            corners[0] = {wide(random), wide(random)};
            corners[1] = {2 * m.x - corners[0].x, 2 * m.y - corners[0].y};
        }
        table.push_back({{corners[0], corners[1], corners[2]}});
    }
    table.push_back({{{-limit, -limit}, {limit, -limit}, {0, limit}}});
    table.push_back({{{limit, limit}, {-limit, 3}, {limit, -limit}}});
    int wrong = 0;
    for (const Fill& triangle : table) {
        const Corners& corners = triangle.corners;
        ASSERT_TRUE(narrow(corners[0]) && narrow(corners[1]) && narrow(corners[2]))
            << "the fastest rows are the stepped ones";
        for (const std::int32_t band : {1, 7, size}) {
            if (filledByRows(RowFill::fastest, corners, size, band) !=
                    filledByRows(RowFill::definition, corners, size, band) &&
                ++wrong <= 5) {
                ADD_FAILURE() << "bands of " << band << ", corners " << corners[0].x << "," << corners[0].y
                              << " " << corners[1].x << "," << corners[1].y << " " << corners[2].x << ","
                              << corners[2].y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Overlapping fills in paint order, filled in bands on 1 to 8 threads: the same pixels as one
// triangle after another, every later triangle covering the earlier ones.
TEST(RasterFill, BandsOnAnyNumberOfThreadsGiveThePicturePaintedInOrder) {
    std::mt19937 random(99);
    std::uniform_int_distribution<int> coordinate(-200, 950);
    std::uniform_int_distribution<Colour> colour(0, 0xFFFFFF);
    std::vector<Fill> fills(20000);
    for (Fill& f : fills) {
        const WindowPoint a{coordinate(random), coordinate(random)};
        f.corners[0] = a;
        f.corners[1] = {a.x + coordinate(random) / 8, a.y + coordinate(random) / 8};
        f.corners[2] = {a.x - coordinate(random) / 8, a.y + coordinate(random) / 9};
        f.colour = colour(random);
    }
    auto inOrder = blankFrame();
    for (const Fill& f : fills) {
        rasterizeTriangle(inOrder, frameSize, frameSize, f.corners, f.colour);
    }
    for (int threads : {1, 2, 3, 8}) {
        Workers workers(threads);
        auto banded = blankFrame();
        const PixelFrame frame{banded.data(), frameSize, frameSize};
        rasterizeFills(frame, fills.data(), fills.size(), workers);
        EXPECT_TRUE(banded == inOrder) << threads << " threads";
    }
}

// Bands are placed where the fills' work lies, which moves their edges to wherever the fills are:
// fills crowded into a few rows (bands of one row), a frame-high triangle among thousands of tiny
// ones (most of the work in a strip, one fill in every band), fills reaching past the top and the
// bottom of the frame, a count that leaves a short last group, and a few hundred large triangles
// (too few fills for bands by their count, but rows enough). Each gives the picture painted in
// order, on any number of threads.
TEST(RasterFill, BandsPlacedByWorkGiveThePicturePaintedInOrder) {
    struct Layout {
        const char* name;
        std::size_t count;
        int top;  // rows in which the small fills' first corner lies
        int height;
        int reach;  // how far the other corners lie from the first
        bool tall;  // every 997th fill a triangle across the whole frame and beyond
    };
    const Layout layouts[] = {
        {"crowded into three rows", 12000, 300, 3, 2, false},
        {"a strip, with frame-high triangles", 20000, 400, 30, 3, true},
        {"past the top and the bottom", 20000, -40, frameSize + 80, 60, false},
        {"one row only, a short last group", 8192 + 37, 500, 1, 1, false},
        {"a few hundred large triangles", 300, -50, frameSize + 100, 150, false},
    };
    for (const Layout& layout : layouts) {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> x(-30, frameSize + 30);
        std::uniform_int_distribution<int> y(layout.top, layout.top + layout.height - 1);
        std::uniform_int_distribution<int> near(-layout.reach, layout.reach);
        std::uniform_int_distribution<Colour> colour(0, 0xFFFFFF);
        std::vector<Fill> fills(layout.count);
        for (std::size_t i = 0; i < fills.size(); ++i) {
            Fill& f = fills[i];
            if (layout.tall && i % 997 == 0) {
                f.corners[0] = {x(random), -100};
                f.corners[1] = {x(random), frameSize + 100};
                f.corners[2] = {x(random), y(random)};
            } else {
                const WindowPoint a{x(random), y(random)};
                f.corners[0] = a;
                f.corners[1] = {a.x + near(random), a.y + near(random)};
                f.corners[2] = {a.x + near(random), a.y + near(random)};
            }
            f.colour = colour(random);
        }
        auto inOrder = blankFrame();
        for (const Fill& f : fills) {
            rasterizeTriangle(inOrder, frameSize, frameSize, f.corners, f.colour);
        }
        ASSERT_GT(filledCount(inOrder), 0u) << layout.name;
        for (int threads : {2, 3, 8, 15}) {
            Workers workers(threads);
            auto banded = blankFrame();
            const PixelFrame frame{banded.data(), frameSize, frameSize};
            rasterizeFills(frame, fills.data(), fills.size(), workers);
            EXPECT_TRUE(banded == inOrder) << layout.name << ", " << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace morvane::platform
