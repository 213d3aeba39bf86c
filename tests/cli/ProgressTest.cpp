#include <gtest/gtest.h>

#include <sstream>

#include "cli/Progress.h"

namespace morvane::cli {
namespace {

TEST(Progress, ShowsOnlyOnATerminalAfterASecondAndClearsItsLine) {
    double now = 0;
    const Progress::Clock clock = [&now] { return now; };
    {
        std::ostringstream err;
        Progress progress(err, true, "reading big.tif", 200, clock);
        now = 0.9;
        progress.update(100);
        EXPECT_EQ(err.str(), "");  // a quick step shows nothing
        now = 1.2;
        progress.update(100);
        EXPECT_EQ(err.str(), "\rmorvane-render: reading big.tif  50%\33[K");
        now = 1.25;
        progress.update(120);  // too soon after the last update
        EXPECT_EQ(err.str(), "\rmorvane-render: reading big.tif  50%\33[K");
        now = 1.4;
        progress.update(200);
        progress.finish();
        EXPECT_EQ(
            err.str(),
            "\rmorvane-render: reading big.tif  50%\33[K\rmorvane-render: reading big.tif 100%\33[K\r\33[K");
    }
    {
        // Not a terminal: nothing, however long the step.
        std::ostringstream err;
        now = 0;
        Progress progress(err, false, "reading big.tif", 200, clock);
        now = 100;
        progress.update(100);
        progress.finish();
        EXPECT_EQ(err.str(), "");
    }
    {
        // The line is cleared when the step ends early, by an error.
        std::ostringstream err;
        now = 0;
        {
            Progress progress(err, true, "applying the steps", 0, clock);
            now = 2;
            progress.update(0);
        }
        EXPECT_EQ(err.str(), "\rmorvane-render: applying the steps   0%\33[K\r\33[K");
    }
}

}  // namespace
}  // namespace morvane::cli
