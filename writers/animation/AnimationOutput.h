#pragma once

#include <cstdint>
#include <functional>

#include "errors/Error.h"
#include "platform/raster/RasterWindow.h"
#include "writers/animation/ByteSink.h"

// An animation of what a raster window shows while something plays on it (the demonstration, or
// a sequence of clicks), written as an animated GIF or WebP.
namespace morvane::writers {

enum class AnimationFormat { Gif, Webp };

struct AnimationResult {
    std::uint64_t frames = 0;
    // GIF frames drawn with 256 of their colours (see GifWriter).
    std::uint64_t reducedFrames = 0;
};

// Runs play, which draws on the window and pauses, and writes each frame shown at a pause with
// the time it stays; framesDone, when given, hears the count after each frame. An Error when
// encoding or writing failed, or when a caption could not be drawn (the animation would not show
// what the window shows).
Error writeAnimation(const ByteSink& sink, AnimationFormat format, platform::Window& window,
                     const std::function<void()>& play, AnimationResult& result,
                     const std::function<void(std::uint64_t)>& framesDone = {});

}  // namespace morvane::writers
