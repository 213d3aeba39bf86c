#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <thread>

#include "platform/raster/RasterWindow.h"

namespace morvane::cli {

// The frame's pixels (2.25 MB of white at the default size, most of their cost the first touch of
// fresh memory) are laid out on a thread of its own while the input is read and the model built (a
// large frame on the pool's cores, whose ranges for the read then wait their turn). Where no thread
// can be started, they are laid out when asked for, and so they are on one core, where a thread
// would only take turns with the read. A failure to get them (exhausted memory) reaches the run
// where the frame is needed.
class FrameInAdvance {
public:
    FrameInAdvance(std::int32_t width, std::int32_t height, platform::Window::Holds holds);
    ~FrameInAdvance() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    FrameInAdvance(const FrameInAdvance&) = delete;
    FrameInAdvance& operator=(const FrameInAdvance&) = delete;

    platform::Window& get();

private:
    void make();

    std::int32_t width_;
    std::int32_t height_;
    platform::Window::Holds holds_;
    std::unique_ptr<platform::Window> window_;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace morvane::cli
