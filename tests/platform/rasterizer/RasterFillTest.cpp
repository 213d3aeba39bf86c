#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/rasterizer/TriangleFill.h"
#include "tests/platform/rasterizer/RasterFillCases.h"

namespace morvane::platform {
namespace {

// The top-left 8 x 8 pixels as text, '#' where filled.
std::string corner8(const std::vector<Colour>& frame) {
    std::string picture;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            picture += at(frame, x, y) == Window::background ? '.' : '#';
        }
        picture += '\n';
    }
    return picture;
}

TEST(RasterFill, SmallTrianglesInEveryCornerOrder) {
    for (const SmallCase& c : smallCases) {
        const WindowPoint p[3] = {c.a, c.b, c.c};
        int order[3] = {0, 1, 2};
        do {
            const Corners corners = {p[order[0]], p[order[1]], p[order[2]]};
            auto frame = blankFrame();
            rasterizeTriangle(frame, frameSize, frameSize, corners, green);
            EXPECT_EQ(corner8(frame), c.picture) << c.name << ", order " << order[0] << order[1] << order[2];
            EXPECT_EQ(filledCount(frame),
                      static_cast<std::size_t>(std::count(c.picture, c.picture + 72, '#')))
                << c.name;
        } while (std::next_permutation(order, order + 3));
    }
}

TEST(RasterFill, EveryTriangleOfSmallCornersMatchesThePixelByPixelRule) {
    // All ordered corner triples on a 5 x 5 grid of points (2,2)..(6,6): every orientation,
    // every edge direction, degenerate ones included.
    auto frame = blankFrame();
    int wrong = 0;
    for (int i = 0; i < 25 * 25 * 25; ++i) {
        const Corners corners = {{2 + i % 5, 2 + i / 5 % 5},
                                 {2 + i / 25 % 5, 2 + i / 125 % 5},
                                 {2 + i / 625 % 5, 2 + i / 3125 % 5}};
        rasterizeTriangle(frame, frameSize, frameSize, corners, green);
        bool same = true;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                same = same && (at(frame, x, y) == green) == insideByEdges(corners, x, y);
                frame[static_cast<std::size_t>(y) * frameSize + x] = Window::background;
            }
        }
        if (!same && ++wrong <= 5) {
            ADD_FAILURE() << "corners " << corners[0].x << "," << corners[0].y << " " << corners[1].x << ","
                          << corners[1].y << " " << corners[2].x << "," << corners[2].y;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(filledCount(frame), 0u);  // nothing outside the corners' square
}

// Random triangles of every size, corners well off the frame included: the rows followed from one
// to the next without a division must land on the rule pixel by pixel, the long edges too.
TEST(RasterFill, LargeTrianglesMatchThePixelByPixelRule) {
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> near(-40, 790);
    std::uniform_int_distribution<int> far(-5000, 5000);
    std::uniform_int_distribution<int> sliver(0, 3);
    int wrong = 0;
    for (int n = 0; n < 60; ++n) {
        Corners corners;
        randomCorners(random, n, near, far, sliver, corners);
        auto frame = blankFrame();
        rasterizeTriangle(frame, frameSize, frameSize, corners, green);
        int bad = 0;
        for (int y = 0; y < frameSize; ++y) {
            for (int x = 0; x < frameSize; ++x) {
                bad += (at(frame, x, y) == green) != insideByEdges(corners, x, y) ? 1 : 0;
            }
        }
        if (bad != 0 && ++wrong <= 5) {
            ADD_FAILURE() << bad << " pixels wrong for corners " << corners[0].x << "," << corners[0].y << " "
                          << corners[1].x << "," << corners[1].y << " " << corners[2].x << ","
                          << corners[2].y;
        }
    }
    EXPECT_EQ(wrong, 0);
}

#ifdef __SIZEOF_INT128__

__extension__ typedef __int128 Wide;

#endif

TEST(RasterFill, TrianglesOfCornersAnywhereInTheInt32RangeMatchThePixelByPixelRule) {
#ifndef __SIZEOF_INT128__
    GTEST_SKIP() << "the reference needs a 128-bit integer type";
#else
    // Corners anywhere in the int32 range, so that the far-corner arithmetic decides every pixel
    // of a small frame. In half the triangles one edge passes through a point near the frame (p
    // and q mirror each other about it); in the others p and q lie near opposite limits of the
    // range, so the edge runs along the frame's diagonal with products of nearly 2^63, and beyond
    // it where a band of rows starts further down. The frame is filled in bands of seven rows.
    constexpr int size = 48;
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::int32_t> half(int32Min / 2, int32Max / 2);
    std::uniform_int_distribution<std::int32_t> full(int32Min, int32Max);
    std::uniform_int_distribution<std::int32_t> inFrame(-4, size + 4);
    std::uniform_int_distribution<std::int32_t> margin(0, 8);
    int wrong = 0;
    for (int n = 0; n < 600; ++n) {
        WindowPoint p;
        WindowPoint q;
        if (n % 2 == 0) {
            const WindowPoint m{inFrame(random), inFrame(random)};
            p = {half(random), half(random)};
            q = {2 * m.x - p.x, 2 * m.y - p.y};
        } else {
            p = {int32Min + margin(random), int32Min + margin(random)};
            q = {int32Max - margin(random), int32Max - margin(random)};
        }
        const WindowPoint r = n % 3 == 0 ? WindowPoint{inFrame(random), inFrame(random)}
                                         : WindowPoint{full(random), full(random)};
        const Corners corners = {p, q, r};
        std::vector<Colour> frame(static_cast<std::size_t>(size) * size, Window::background);
        for (std::int32_t band = 0; band < size; band += 7) {
            rasterizeTriangle(PixelFrame{frame.data(), size, size}, corners, green, band, band + 7);
        }
        bool same = true;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                same = same && (frame[static_cast<std::size_t>(y) * size + x] == green) ==
                                   insideByRule<Wide>(corners, x, y);
            }
        }
        if (!same && ++wrong <= 5) {
            ADD_FAILURE() << "corners " << p.x << "," << p.y << " " << q.x << "," << q.y << " " << r.x << ","
                          << r.y;
        }
    }
    EXPECT_EQ(wrong, 0);
#endif
}

}  // namespace
}  // namespace morvane::platform
