/*
 * Draws captions into an in-memory window and judges them by reading its pixels back. Each test
 * brackets its drawing between beginPaint and endPaint, then scans the frame, either pixel by
 * pixel or through the bounding box of the blue ink. Together they pin the fixed-pitch cell, its
 * opaque background, scaling with the frame size and clipping at the edges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/raster/Caption.h"
#include "platform/raster/RasterWindow.h"

namespace morvane::platform {
namespace {

constexpr Colour blue = 0x00FF0000;
constexpr Colour green = 0x0000FF00;

// Half-open bounds, so right - left is the width in pixels. The starting values are inverted so
// that the first match replaces all four; a right still at -1 means the colour was not found.
struct Box {
    std::int32_t left = 1 << 30;
    std::int32_t top = 1 << 30;
    std::int32_t right = -1;  // one past
    std::int32_t bottom = -1;
};

Box boxOf(const Window& window, Colour colour) {
    Box box;
    for (std::int32_t y = 0; y < window.height; ++y) {
        for (std::int32_t x = 0; x < window.width; ++x) {
            if (window.pixel(x, y) == colour) {
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
            }
        }
    }
    return box;
}

void write(Window& window, std::int32_t x, std::int32_t y, const std::string& text) {
    DrawContext& context = beginPaint(window);
    drawText(context, x, y, text, blue);
    endPaint(window, context);
}

TEST(RasterCaption, IsBlueInItsCellAtTheGivenCornerInAFixedPitchAndNothingElse) {
    // 8 x 16 pixel cells, as the system's fixed font has: "Demo TranslationX" spans 136 x 16.
    Window window;
    write(window, 250, 200, "Demo TranslationX");
    EXPECT_EQ(window.captionProblem, "");
    std::size_t bluePixels = 0;
    for (std::int32_t y = 0; y < window.height; ++y) {
        for (std::int32_t x = 0; x < window.width; ++x) {
            const Colour c = window.pixel(x, y);
            if (c == Window::background) {
                continue;
            }
            ASSERT_EQ(c, blue) << "no blend of blue and white at " << x << "," << y;
            // 17 characters of 8 pixels end at x = 386, exclusive, and one row of 16 pixels ends
            // at y = 216.
            ASSERT_TRUE(x >= 250 && x < 250 + 17 * 8 && y >= 200 && y < 216) << x << "," << y;
            ++bluePixels;
        }
    }
    EXPECT_GT(bluePixels, 100u);
    // The first and the last character are drawn in their own cells: 'D' and 'X'.
    const Box box = boxOf(window, blue);
    EXPECT_LT(box.left, 250 + 8);
    // The last cell starts at 250 + 16 * 8 = 378, so ink must reach at least its fourth column, x
    // = 381.
    EXPECT_GE(box.right, 250 + 16 * 8 + 4);
    EXPECT_EQ(window.texts.size(), 1u);
}

TEST(RasterCaption, FillsItsCellWithWhiteAsTheWindowsOpaqueTextDoes) {
    Window window;
    DrawContext& context = beginPaint(window);
    // The long edge runs along x + y = 2000, far beyond the region scanned below, so each pixel
    // there is green before the caption is drawn.
    fillTriangle(context, {{-1000, -1000}, {3000, -1000}, {-1000, 3000}}, green);
    drawText(context, 250, 200, "Demo Zoom", blue);
    endPaint(window, context);
    for (std::int32_t y = 190; y < 230; ++y) {
        for (std::int32_t x = 240; x < 340; ++x) {
            const bool inCell = x >= 250 && x < 250 + 9 * 8 && y >= 200 && y < 216;
            const Colour c = window.pixel(x, y);
            if (inCell) {
                ASSERT_TRUE(c == blue || c == Window::background) << x << "," << y;
            } else {
                ASSERT_EQ(c, green) << x << "," << y;
            }
        }
    }
}

TEST(RasterCaption, ScalesWithTheFrameAsTheWindowPositionsDo) {
    Window normal;
    Window doubled(1500, 1500);
    write(normal, 250, 200, "Demo Finished!");
    write(doubled, 250, 200, "Demo Finished!");
    const Box a = boxOf(normal, blue);
    const Box b = boxOf(doubled, blue);
    EXPECT_GE(b.left, 500);
    EXPECT_GE(b.top, 400);
    // The glyph's margin inside its cell may at most double, give or take 2 pixels: ink starting
    // at 251 in the normal frame may start no later than 504 here.
    EXPECT_LE(b.left, 2 * a.left + 2);
    EXPECT_LE(b.top, 2 * a.top + 2);
    EXPECT_NEAR(b.right - b.left, 2 * (a.right - a.left), 8);
    EXPECT_NEAR(b.bottom - b.top, 2 * (a.bottom - a.top), 3);
}

TEST(RasterCaption, IsClippedToTheFrameOnEverySide) {
    // Half of each caption lies outside; the sanitizers watch the writes.
    const std::pair<std::int32_t, std::int32_t> corners[] = {
        {745, 300}, {300, 744}, {-40, 300}, {300, -8}, {-1000000, -1000000}, {2000000000, 5}};
    for (const auto& [x, y] : corners) {
        Window window(750, 750);
        write(window, x, y, "Demo RotateLightElevation");
        const Box box = boxOf(window, blue);
        // A caption wholly outside leaves no blue, as at -1000000, and its box has no bounds to
        // check.
        if (box.right >= 0) {
            EXPECT_GE(box.left, 0);
            EXPECT_LE(box.right, 750);
            EXPECT_LE(box.bottom, 750);
        }
    }
    // The frame is smaller than a single character cell, so the text is cut on the right and at
    // the bottom at once.
    Window tiny(3, 2);
    write(tiny, 0, 0, "Demo");
    EXPECT_EQ(tiny.captionProblem, "");
}

}  // namespace
}  // namespace morvane::platform
