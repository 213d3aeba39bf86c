#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/raster/RasterWindow.h"
#include "tests/platform/rasterizer/RasterFillCases.h"

namespace morvane::platform {
namespace {

// Clearing an invalidated frame clears every row drawn on since the last clear, whichever way it
// was drawn (one triangle, a frame's fills, a caption), and leaves no trace of an earlier frame.
TEST(RasterWindowClear, AnInvalidatedFrameStartsWhiteWhateverWasDrawnBefore) {
    Window window;
    auto paintWith = [&](auto draw) {
        invalidate(window);
        DrawContext& context = beginPaint(window);
        draw(context);
        endPaint(window, context);
    };
    const auto white = [&] {
        return std::all_of(window.pixels.begin(), window.pixels.end(),
                           [](Colour c) { return c == Window::background; });
    };
    paintWith([](DrawContext& c) { fillTriangle(c, {{10, 700}, {740, 745}, {20, 749}}, green); });
    paintWith([](DrawContext&) {});
    EXPECT_TRUE(white()) << "after one triangle";
    paintWith([](DrawContext& c) {
        Fill* fills = reserveFills(c, 2);
        fills[0] = Fill{{{0, 0}, {749, 0}, {0, 5}}, green};
        fills[1] = Fill{{{-50, 300}, {900, 310}, {-50, 320}}, 0x00123456};
        drawFills(c);
    });
    paintWith([](DrawContext&) {});
    EXPECT_TRUE(white()) << "after a frame's fills";
    paintWith([](DrawContext& c) { drawText(c, 250, 200, "Demo Zoom", 0x00FF0000); });
    paintWith([](DrawContext&) {});
    EXPECT_TRUE(white()) << "after a caption";
    // Without invalidation nothing is cleared: a second paint draws over the first.
    paintWith([](DrawContext& c) { fillTriangle(c, {{0, 0}, {100, 0}, {0, 100}}, green); });
    DrawContext& context = beginPaint(window);
    fillTriangle(context, {{0, 600}, {100, 600}, {0, 700}}, green);
    endPaint(window, context);
    EXPECT_EQ(window.pixel(1, 1), green);
    EXPECT_EQ(window.pixel(1, 601), green);
}

TEST(RasterWindow, PaintCycleClearsOnlyWhenInvalidated) {
    Window window;
    EXPECT_EQ(filledCount(window.pixels), 0u);

    DrawContext& first = beginPaint(window);
    fillTriangle(first, {{0, 0}, {4, 0}, {0, 4}}, 0x00123456);
    fillTriangle(first, {{10, 10}, {14, 10}, {10, 14}}, green);
    drawText(first, 100, 100, "Zoom", 0x00FF0000);
    endPaint(window, first);
    EXPECT_EQ(window.pixel(0, 0), 0x00123456u);
    EXPECT_EQ(window.pixel(10, 10), green);
    // The caption draws only blue, in its own cells (where there is FreeType; else nothing).
    const auto blue =
        static_cast<std::size_t>(std::count(window.pixels.begin(), window.pixels.end(), 0x00FF0000u));
    EXPECT_EQ(filledCount(window.pixels) - blue, 20u);
    ASSERT_EQ(window.fills.size(), 2u);
    EXPECT_EQ(window.fills[0].colour, 0x00123456u);
    EXPECT_EQ(window.fills[1].corners[1].x, 14);
    ASSERT_EQ(window.texts.size(), 1u);
    EXPECT_EQ(window.texts[0].text, "Zoom");

    // Painting without an erase draws over what is there.
    DrawContext& second = beginPaint(window);
    fillTriangle(second, {{20, 20}, {24, 20}, {20, 24}}, green);
    endPaint(window, second);
    EXPECT_EQ(window.fills.size(), 3u);
    EXPECT_EQ(filledCount(window.pixels) - blue, 30u);

    invalidate(window);
    pause(window, 1000);
    DrawContext& third = beginPaint(window);
    endPaint(window, third);
    EXPECT_EQ(filledCount(window.pixels), 0u);
    EXPECT_TRUE(window.fills.empty());
    EXPECT_TRUE(window.texts.empty());
}

}  // namespace
}  // namespace morvane::platform
