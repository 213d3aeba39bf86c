/*
 * Plays an animation in a raster window and encodes the frames it shows as GIF or WebP into a byte
 * sink. The recorder turns the window's pauses into frames and passes each to the format's writer,
 * which is finished only when recording and captions both succeeded.
 */
#include "writers/AnimationOutput.h"

#include "writers/AnimationRecorder.h"
#include "writers/GifWriter.h"
#include "writers/WebpWriter.h"

namespace morvane::writers {

namespace {

template <typename Writer>
bool record(Writer& writer, platform::Window& window, const std::function<void()>& play,
            AnimationResult& result, std::string& reason,
            const std::function<void(std::uint64_t)>& framesDone) {
    bool ok = true;
    {
        AnimationRecorder recorder(window, [&writer, &framesDone, frames = std::uint64_t{0}](
                                               const std::vector<platform::Colour>& pixels,
                                               std::uint32_t milliseconds, std::string& why) mutable {
            if (!writer.add(pixels, milliseconds, why)) {
                return false;
            }
            // Reported only once the writer has taken the frame, counting from 1; the callback may
            // be empty.
            if (framesDone) {
                framesDone(++frames);
            }
            return true;
        });
        // Cleared so that a problem left from earlier drawing does not fail this animation.
        window.captionProblem.clear();
        play();
        // Hands on the last frame, so the count is read after it.
        ok = recorder.finish(reason);
        result.frames = recorder.frames();
    }
    // A recording failure keeps its own reason.
    if (ok && !window.captionProblem.empty()) {
        reason = window.captionProblem;
        ok = false;
    }
    // A failed animation is not finished: its file is thrown away.
    return ok && writer.finish(reason);
}

}  // namespace

bool writeAnimation(const ByteSink& sink, AnimationFormat format, platform::Window& window,
                    const std::function<void()>& play, AnimationResult& result, std::string& reason,
                    const std::function<void(std::uint64_t)>& framesDone) {
    result = AnimationResult{};
    if (format == AnimationFormat::Gif) {
        GifWriter writer(sink, window.width, window.height);
        const bool ok = record(writer, window, play, result, reason, framesDone);
        result.reducedFrames = writer.reducedFrames();
        return ok;
    }
    WebpWriter writer(sink, window.width, window.height);
    return record(writer, window, play, result, reason, framesDone);
}

}  // namespace morvane::writers
