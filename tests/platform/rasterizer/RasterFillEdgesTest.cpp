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

// Adds one to the count of every pixel the triangle fills.
void cover(std::vector<int>& counts, const Corners& corners) {
    auto frame = blankFrame();
    rasterizeTriangle(frame, frameSize, frameSize, corners, green);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        counts[i] += frame[i] == green ? 1 : 0;
    }
}

TEST(RasterFill, TwoTrianglesSharingAnEdgeCoverTheirUnionOnce) {
    // A 6 x 6 square split along its diagonal, which passes through six pixels' points.
    std::vector<int> counts(static_cast<std::size_t>(frameSize) * frameSize, 0);
    cover(counts, {{0, 0}, {6, 0}, {6, 6}});
    cover(counts, {{6, 6}, {0, 6}, {0, 0}});
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(counts[static_cast<std::size_t>(y) * frameSize + x], x < 6 && y < 6 ? 1 : 0)
                << "pixel " << x << "," << y;
        }
    }
}

TEST(RasterFill, JitteredMeshCoversItsSquareExactlyOnce) {
    // A grid of 10 x 10 cells of 20 pixels, inner points moved at random (little enough that every
    // cell stays convex), every cell split in two like the surface mesh: every pixel of the
    // 200 x 200 square is filled by exactly one triangle.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> jitter(-4, 4);
    WindowPoint points[11][11];
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
            const bool inner = i > 0 && i < 10 && j > 0 && j < 10;
            points[i][j] = {100 + 20 * j + (inner ? jitter(random) : 0),
                            100 + 20 * i + (inner ? jitter(random) : 0)};
        }
    }
    std::vector<int> counts(static_cast<std::size_t>(frameSize) * frameSize, 0);
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            cover(counts, {points[i][j], points[i][j + 1], points[i + 1][j]});
            cover(counts, {points[i][j + 1], points[i + 1][j + 1], points[i + 1][j]});
        }
    }
    int wrong = 0;
    for (int y = 0; y < frameSize; ++y) {
        for (int x = 0; x < frameSize; ++x) {
            const int expected = x >= 100 && x < 300 && y >= 100 && y < 300 ? 1 : 0;
            wrong += counts[static_cast<std::size_t>(y) * frameSize + x] != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(RasterFill, ClippedToTheFrame) {
    // The hypotenuse x + y = 800 crosses the frame; points on it are out. The 699 diagonals
    // x + y = 800 .. 1498 hold 699, 698, ... 1 pixels of the frame.
    auto frame = blankFrame();
    rasterizeTriangle(frame, frameSize, frameSize, {{-100, -100}, {900, -100}, {-100, 900}}, green);
    EXPECT_EQ(at(frame, 0, 0), green);
    EXPECT_EQ(at(frame, 749, 50), green);
    EXPECT_EQ(at(frame, 749, 51), Window::background);
    EXPECT_EQ(at(frame, 50, 749), green);
    EXPECT_EQ(at(frame, 51, 749), Window::background);
    EXPECT_EQ(filledCount(frame), 562500u - 699u * 700u / 2u);

    auto outside = blankFrame();
    rasterizeTriangle(outside, frameSize, frameSize, {{750, 0}, {900, 0}, {750, 900}}, green);
    rasterizeTriangle(outside, frameSize, frameSize, {{-500, -20}, {500, -20}, {0, 0}}, green);
    EXPECT_EQ(filledCount(outside), 0u);
}

TEST(RasterFill, AFrameOfAnotherSizeClipsToItsOwnEdges) {
    // Wider than high, so a swapped width and height would show. The whole-range triangle covers
    // every pixel; a triangle over the bottom-right corner fills up to the last row and column.
    Window window(1200, 300);
    ASSERT_EQ(window.pixels.size(), 360000u);
    DrawContext& context = beginPaint(window);
    fillTriangle(context, {{1100, 250}, {1300, 250}, {1100, 400}}, green);
    endPaint(window, context);
    EXPECT_EQ(window.pixel(1100, 250), green);
    EXPECT_EQ(window.pixel(1199, 299), green);
    EXPECT_EQ(window.pixel(1099, 299), Window::background);
    EXPECT_EQ(window.pixel(1199, 249), Window::background);
    // Rows 250..299 each hold columns 1100..1199: the hypotenuse passes beyond the frame.
    EXPECT_EQ(std::count(window.pixels.begin(), window.pixels.end(), green), 50 * 100);

    std::vector<Colour> whole(360000, Window::background);
    rasterizeTriangle(whole, 1200, 300, {{int32Min, int32Min}, {int32Max, int32Min}, {0, int32Max}}, green);
    EXPECT_EQ(std::count(whole.begin(), whole.end(), green), 360000);
}

TEST(RasterFill, ExtremeCornersNeitherOverflowNorTakeLong) {
    // A triangle spanning the whole int32 range covers the frame.
    auto frame = blankFrame();
    rasterizeTriangle(frame, frameSize, frameSize,
                      {{int32Min, int32Min}, {int32Max, int32Min}, {0, int32Max}}, green);
    EXPECT_EQ(filledCount(frame), 562500u);

    // A sliver one pixel high and four billion wide fills exactly row 10 of the frame.
    auto sliver = blankFrame();
    rasterizeTriangle(sliver, frameSize, frameSize, {{int32Min, 10}, {int32Max, 10}, {0, 11}}, green);
    EXPECT_EQ(filledCount(sliver), 750u);
    EXPECT_EQ(at(sliver, 0, 10), green);
    EXPECT_EQ(at(sliver, 749, 10), green);

    // Collinear far-apart corners, and corners far away on one side.
    auto none = blankFrame();
    rasterizeTriangle(none, frameSize, frameSize, {{int32Min, int32Min}, {0, 0}, {int32Max, int32Max}},
                      green);
    rasterizeTriangle(none, frameSize, frameSize,
                      {{int32Max, int32Max}, {int32Max - 1, int32Max}, {int32Max, int32Min}}, green);
    EXPECT_EQ(filledCount(none), 0u);
}

TEST(RasterFill, FarCornersFillLikeNearOnesAlongTheSameEdges) {
    // Two edges leave a corner inside the frame in directions that pass through pixels' points;
    // the third edge lies far beyond the frame. Moving the two far corners further out along the
    // same directions, from small coordinates to the int32 limit, must not change a pixel.
    struct Cone {
        WindowPoint apex;
        WindowPoint d1;
        WindowPoint d2;
    };
    const Cone cones[] = {
        {{100, 100}, {3, 1}, {1, 3}},  {{400, 100}, {-3, 1}, {1, 3}}, {{700, 600}, {-1, -3}, {-3, -1}},
        {{50, 700}, {5, -3}, {1, -1}}, {{375, 375}, {1, 5}, {-1, 5}}, {{-20, 300}, {7, 1}, {7, -1}},
    };
    for (const Cone& cone : cones) {
        auto corners = [&cone](std::int64_t k) {
            return std::vector<WindowPoint>{
                cone.apex,
                {static_cast<std::int32_t>(cone.apex.x + k * cone.d1.x),
                 static_cast<std::int32_t>(cone.apex.y + k * cone.d1.y)},
                {static_cast<std::int32_t>(cone.apex.x + k * cone.d2.x),
                 static_cast<std::int32_t>(cone.apex.y + k * cone.d2.y)},
            };
        };
        auto frameOf = [](const std::vector<WindowPoint>& p, bool reversed) {
            auto frame = blankFrame();
            if (reversed) {
                rasterizeTriangle(frame, frameSize, frameSize, {p[2], p[1], p[0]}, green);
            } else {
                rasterizeTriangle(frame, frameSize, frameSize, {p[0], p[1], p[2]}, green);
            }
            return frame;
        };
        const auto near = frameOf(corners(5000), false);
        EXPECT_GT(filledCount(near), 1000u);
        const std::int64_t limit = (std::int64_t{int32Max} - 1000) / 7;
        for (const std::int64_t k : {std::int64_t{400000}, std::int64_t{1} << 26, limit}) {
            EXPECT_TRUE(frameOf(corners(k), false) == near)
                << "apex " << cone.apex.x << "," << cone.apex.y << " k " << k;
            EXPECT_TRUE(frameOf(corners(k), true) == near) << "reversed, k " << k;
        }
    }
}

}  // namespace
}  // namespace morvane::platform
