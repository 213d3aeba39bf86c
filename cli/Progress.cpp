/*
 * Draws a percentage that rewrites itself on one terminal line. Each report from a reader goes
 * through the callback of progressLine: a start creates a Progress, updates redraw it, and the end
 * destroys it, which clears the line. Updates may come as often as the caller likes, since the
 * clock decides which are drawn.
 */
#include "cli/Progress.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>

#include "geometry/Conversion.h"

namespace morvane::cli {

namespace {

constexpr double delay = 1.0;     // seconds before the line appears
constexpr double interval = 0.1;  // seconds between two updates of the line

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// start_ calls clock_, so clock_ must stay declared before it in the class.
Progress::Progress(std::ostream& err, bool enabled, std::string what, double total, Clock clock)
    : err_(err),
      enabled_(enabled),
      what_(std::move(what)),
      total_(total),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)),
      start_(clock_()) {}

Progress::~Progress() {
    finish();
}

bool Progress::standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

void Progress::update(double done) {
    if (!enabled_) {
        return;
    }
    const double now = clock_();
    // With a start at 0, an update at 0.9 draws nothing, one at 1.0 draws, one at 1.05 is dropped
    // and one at 1.2 draws.
    if (now - start_ < delay || (shown_ && now - lastShown_ < interval)) {
        return;
    }
    const double fraction = total_ > 0 ? done / total_ : 0;
    // Clamped before the conversion, so a count past the total shows 100%; a total of 0 stays at
    // 0%.
    const int percent = fraction <= 0 ? 0 : fraction >= 1 ? 100 : toInt(fraction * 100);
    char text[16];
    std::snprintf(text, sizeof text, "%3d%%", percent);
    // \r returns to the line's start and ESC [K clears what an earlier, longer line left.
    err_ << "\rmorvane-render: " << what_ << " " << text << "\33[K" << std::flush;
    shown_ = true;
    lastShown_ = now;
}

void Progress::finish() {
    // Clearing shown_ makes a second call, such as the destructor's, write nothing.
    if (shown_) {
        err_ << "\r\33[K" << std::flush;
        shown_ = false;
    }
}

readers::ProgressCallback progressLine(std::ostream& err) {
    return progressLine(err, {});
}

readers::ProgressCallback progressLine(std::ostream& err, Progress::Clock clock) {
    using Stage = readers::ProgressReport::Stage;
    // Shared by the callback's copies, which the settings may make.
    const auto line = std::make_shared<std::optional<Progress>>();
    // err is held by reference and must outlive every copy of the callback.
    return [&err, line, clock = std::move(clock)](const readers::ProgressReport& report) {
        if (report.stage == Stage::Start) {
            line->emplace(err, true, std::string(report.what), report.total, clock);
        } else if (report.stage == Stage::Update && line->has_value()) {
            (*line)->update(report.done);
        } else if (report.stage == Stage::End) {
            line->reset();
        }
    };
}

}  // namespace morvane::cli
