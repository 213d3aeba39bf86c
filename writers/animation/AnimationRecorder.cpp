/*
 * Turns the window's pauses into frames with delays, holding one frame back. Its delay is complete
 * only when a different picture appears or the recording ends, so paused adds up the time and
 * handOnPending passes the frame to the sink. The first Error from the sink is kept and stops
 * further frames.
 */
#include "writers/animation/AnimationRecorder.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace morvane::writers {

AnimationRecorder::AnimationRecorder(platform::Window& w, FrameSink s) : window(w), sink(std::move(s)) {
    window.onPause = [this](const platform::Window& shown, std::uint32_t milliseconds) {
        paused(shown, milliseconds);
    };
}

AnimationRecorder::~AnimationRecorder() {
    // The handler captures this, so it must not outlive the recorder.
    window.onPause = nullptr;
}

void AnimationRecorder::paused(const platform::Window& shown, std::uint32_t milliseconds) {
    if (failure) {
        return;
    }
    // An unchanged drawing count spares comparing the pixels: pauses of 100 and 50 ms without
    // drawing between them make one frame of 150 ms.
    const bool changed = !seenAny || shown.drawings != seenDrawings;
    seenAny = true;
    seenDrawings = shown.drawings;
    if (changed && !(havePending &&
                     std::equal(shown.pixels.begin(), shown.pixels.end(), pending.begin(), pending.end()))) {
        handOnPending();
        pending.assign(shown.pixels.begin(), shown.pixels.end());
        havePending = true;
        pendingMilliseconds = 0;
    }
    pendingMilliseconds += milliseconds;
}

void AnimationRecorder::handOnPending() {
    if (!havePending || failure) {
        return;
    }
    // A delay beyond 32 bits (some seven weeks of pauses) is kept at the longest one expressible.
    const auto milliseconds = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(pendingMilliseconds, std::numeric_limits<std::uint32_t>::max()));
    failure = sink(pending, milliseconds);
    if (failure) {
        return;
    }
    ++handedOn;
}

Error AnimationRecorder::finish() {
    handOnPending();
    havePending = false;
    return failure;
}

}  // namespace morvane::writers
