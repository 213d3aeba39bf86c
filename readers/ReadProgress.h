#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace morvane::readers {

// How far a long read has come, as a reader tells it to the run, which draws the progress line:
// the read starts (what it is, "reading NAME", and its total, in bytes or rows), goes on (how
// much of the total is done) and ends, read whole or failed.
struct ProgressReport {
    enum class Stage { Start, Update, End };
    Stage stage = Stage::Start;
    std::string_view what;
    double done = 0;
    double total = 0;
};

// Where the reports go; empty when no progress is shown.
using ProgressCallback = std::function<void(const ProgressReport&)>;

// One long read's reports, from its start to its end: the end is told when it goes out of scope,
// so a read that fails ends its line too.
class ReadProgress {
public:
    ReadProgress(const ProgressCallback& callback, std::string what, double total)
        : callback_(callback), what_(std::move(what)), total_(total) {
        tell(ProgressReport::Stage::Start, 0);
    }
    ~ReadProgress() { tell(ProgressReport::Stage::End, total_); }
    ReadProgress(const ReadProgress&) = delete;
    ReadProgress& operator=(const ReadProgress&) = delete;

    // `done` of the total.
    void update(double done) { tell(ProgressReport::Stage::Update, done); }

private:
    void tell(ProgressReport::Stage stage, double done) const {
        if (callback_) {
            callback_(ProgressReport{stage, what_, done, total_});
        }
    }

    const ProgressCallback& callback_;
    std::string what_;
    double total_;
};

}  // namespace morvane::readers
