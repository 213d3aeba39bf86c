#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "errors/Error.h"
#include "platform/raster/RasterWindow.h"

// An animation taken from a raster window the way a viewer's user sees it: a frame is what the
// window shows at a pause, and its delay is how long it stays, the pauses until the picture next
// changes. Frames with nothing drawn in between, or drawn to the same pixels, are one frame, so
// every frame handed on differs from the one before.
namespace morvane::writers {

// Takes one finished frame and how long it shows; an Error stops the recording.
using FrameSink =
    std::function<Error(const std::vector<platform::Colour>& pixels, std::uint32_t milliseconds)>;

class AnimationRecorder {
public:
    // Watches the window's pauses until destroyed.
    AnimationRecorder(platform::Window& window, FrameSink sink);
    ~AnimationRecorder();
    AnimationRecorder(const AnimationRecorder&) = delete;
    AnimationRecorder& operator=(const AnimationRecorder&) = delete;

    // Hands on the last frame; the sink's Error when it failed at any frame.
    Error finish();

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
    Error failure;
};

}  // namespace morvane::writers
