/*
 * Drives a recording window through the drawing calls and checks what its event log, virtual clock
 * and paint state hold afterwards. Each test starts from a fresh window, and drawing goes through
 * the context that beginPaint returns, valid for drawing until endPaint.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "platform/recording/RecordingWindow.h"

namespace morvane::platform {
namespace {

using Kind = Event::Kind;

TEST(RecordingWindow, KeepsEveryCallInOrderAndErasesOnlyAfterAnInvalidation) {
    Window window;
    DrawContext& first = beginPaint(window);
    const WindowPoint corners[3] = {{1, 2}, {3, 4}, {5, 6}};
    fillTriangle(first, corners, 0x0000FF00);
    endPaint(window, first);
    invalidate(window);
    DrawContext& second = beginPaint(window);
    drawText(second, 250, 200, "Hi", 0x00FF0000);
    endPaint(window, second);

    std::vector<std::string> lines;
    for (const Event& e : window.events) {
        std::ostringstream out;
        out << e;
        lines.push_back(out.str());
    }
    // Only the second begin is marked erased, because the invalidation falls between the two
    // cycles; a new window's first paint erases nothing.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"begin paint", "fill (1,2) (3,4) (5,6) 0x0000ff00", "end paint",
                                        "invalidate", "begin paint, erased",
                                        "text (250,200) 0x00ff0000 system-fixed \"Hi\"", "end paint"}));
    // The second beginPaint has used up the request, so a further paint would not erase again.
    EXPECT_FALSE(window.invalidated);

    const auto cycles = window.paintCycles();
    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_FALSE(cycles[0].erased);
    EXPECT_EQ(cycles[0].fills.size(), 1u);
    EXPECT_TRUE(cycles[1].erased);
    EXPECT_EQ(cycles[1].texts.at(0).font, Font::SystemFixed);
    // Two paint cycles count as one frame here, so the two numbers are not interchangeable.
    EXPECT_EQ(window.frames().size(), 1u);
    EXPECT_EQ(window.captions(), std::vector<std::string>{"Hi"});
}

TEST(RecordingWindow, PausesAdvanceTheVirtualClockAtOnce) {
    Window window;
    pause(window, 1500);
    pause(window, 10);
    EXPECT_EQ(window.clock, 1510u);
    EXPECT_EQ(window.pausedMilliseconds(), 1510u);
    EXPECT_EQ(window.count(Kind::Pause), 2u);

    // Clearing the log resets the pause total, which drops from 1510 to 0, but the clock keeps its
    // time.
    window.clearLog();
    EXPECT_EQ(window.pausedMilliseconds(), 0u);
    EXPECT_EQ(window.clock, 1510u);
}

TEST(RecordingWindow, DrawingOutsideAPaintCycleIsRefused) {
    Window window;
    const WindowPoint corners[3] = {};
    EXPECT_THROW(fillTriangle(window.context, corners, 0), std::logic_error);
    EXPECT_THROW(drawText(window.context, 0, 0, "x", 0), std::logic_error);
    EXPECT_THROW(endPaint(window, window.context), std::logic_error);
    DrawContext& context = beginPaint(window);
    EXPECT_THROW(beginPaint(window), std::logic_error);
    endPaint(window, context);
    EXPECT_THROW(fillTriangle(context, corners, 0), std::logic_error);
    // Just the one successful begin and end are logged: the five refused calls leave no event, and
    // the nested beginPaint leaves the open cycle able to end normally.
    EXPECT_EQ(window.events.size(), 2u);
}

}  // namespace
}  // namespace morvane::platform
