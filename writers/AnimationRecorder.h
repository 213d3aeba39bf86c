#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/raster/RasterWindow.h"

// An animation taken from a raster window the way a viewer's user sees it: a frame is what the
// window shows at a pause, and its delay is how long it stays, the pauses until the picture next
// changes. Frames with nothing drawn in between, or drawn to the same pixels, are one frame, so
// every frame handed on differs from the one before.
namespace morvane::writers {

// Takes one finished frame and how long it shows; false, with the reason, stops the recording.
using FrameSink = std::function<bool(const std::vector<platform::Colour>& pixels, std::uint32_t milliseconds,
                                     std::string& reason)>;

class AnimationRecorder {
public:
    // Watches the window's pauses until destroyed.
    AnimationRecorder(platform::Window& window, FrameSink sink);
    ~AnimationRecorder();
    AnimationRecorder(const AnimationRecorder&) = delete;
    AnimationRecorder& operator=(const AnimationRecorder&) = delete;

    // Hands on the last frame. False, with the reason, when the sink failed at any frame.
    bool finish(std::string& reason);

    // Frames handed on so far.
    std::uint64_t frames() const { return handedOn; }

private:
    void paused(const platform::Window& window, std::uint32_t milliseconds);
    void handOnPending();

    platform::Window& window;
    FrameSink sink;
    std::vector<platform::Colour> pending;
    bool havePending = false;
    std::uint64_t pendingMilliseconds = 0;
    std::uint64_t seenDrawings = 0;
    bool seenAny = false;
    std::uint64_t handedOn = 0;
    bool failed = false;
    std::string failure;
};

}  // namespace morvane::writers
