#include <gtest/gtest.h>

#include <sstream>
#include <string>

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

// A reader's reports drawn as the line: shown from a second after the read's start, cleared at its
// end, and a read after it starts a line of its own.
TEST(Progress, DrawsAReadFromItsStartToItsEnd) {
    double now = 0;
    std::ostringstream err;
    const readers::ProgressCallback line = progressLine(err, [&now] { return now; });
    const std::string shown = "\rmorvane-render: reading big.csv  25%\33[K";
    {
        readers::ReadProgress read(line, "reading big.csv", 400);
        now = 1.5;
        read.update(100);
        EXPECT_EQ(err.str(), shown);
    }
    EXPECT_EQ(err.str(), shown + "\r\33[K");
    readers::ReadProgress next(line, "reading b.csv", 10);
    now = 2;
    next.update(5);
    EXPECT_EQ(err.str(), shown + "\r\33[K");
}

}  // namespace
}  // namespace morvane::cli
