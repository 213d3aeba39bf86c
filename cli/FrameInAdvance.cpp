/*
 * Builds one window, either on a thread the constructor starts or inside the first get(), and
 * hands a failure to build it to the caller of get().
 */
#include "cli/FrameInAdvance.h"

#include <system_error>

#include "parallel/Workers.h"

namespace morvane::cli {

FrameInAdvance::FrameInAdvance(std::int32_t width, std::int32_t height, platform::Window::Holds holds)
    : width_(width), height_(height), holds_(holds) {
    if (holds == platform::Window::Holds::FillsOnly || Workers::shared().threadCount() <= 1) {
        return;
    }
    try {
        thread_ = std::thread([this] { make(); });
    } catch (const std::system_error&) {
    }
}

platform::Window& FrameInAdvance::get() {
    if (thread_.joinable()) {
        // The join makes window_ and failure_ readable here; later calls find no joinable thread
        // and skip make().
        thread_.join();
    } else if (!window_ && !failure_) {
        make();
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return *window_;
}

void FrameInAdvance::make() {
    try {
        window_ = std::make_unique<platform::Window>(width_, height_, holds_);
    } catch (...) {
        // An exception leaving a thread's function would end the process.
        failure_ = std::current_exception();
    }
}

}  // namespace morvane::cli
