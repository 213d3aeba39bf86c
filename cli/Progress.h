#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "readers/ReadProgress.h"

namespace morvane::cli {

// The run's progress line on standard error for a step that may take long (reading the input,
// applying the steps, encoding an animation): shown only when standard error is a terminal, and
// only once the step has run for about a second, so quick runs and logs stay clean. The line is
// rewritten in place and cleared when the step ends.
class Progress {
public:
    using Clock = std::function<double()>;  // seconds, from any start

    // `enabled` is false when standard error is not a terminal; the clock is for tests.
    Progress(std::ostream& err, bool enabled, std::string what, double total, Clock clock = {});
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` of the step's total.
    void update(double done);
    // Clears the line, if one was shown.
    void finish();

    // Whether standard error is a terminal.
    static bool standardErrorIsTerminal();

private:
    std::ostream& err_;
    bool enabled_;
    std::string what_;
    double total_;
    Clock clock_;
    double start_;
    double lastShown_ = -1;
    bool shown_ = false;
};

// The readers' reports of a long read drawn as that line on `err`: a line from each start to its
// end.
readers::ProgressCallback progressLine(std::ostream& err);
// The same on a test's clock.
readers::ProgressCallback progressLine(std::ostream& err, Progress::Clock clock);

}  // namespace morvane::cli
