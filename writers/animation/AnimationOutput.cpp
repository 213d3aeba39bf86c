/*
 * Plays something on a raster window and encodes what it shows as GIF or WebP. An
 * AnimationRecorder sits between the window's pauses and the add method of a writer made for the
 * window's size. The order matters: play returns, the recorder hands on its last frame, and only
 * then may the writer finish the file.
 */
#include "writers/animation/AnimationOutput.h"

#include "writers/animation/AnimationRecorder.h"
#include "writers/animation/GifWriter.h"
#include "writers/animation/WebpWriter.h"

namespace morvane::writers {

namespace {

template <typename Writer>
Error record(Writer& writer, platform::Window& window, const std::function<void()>& play,
             AnimationResult& result, const std::function<void(std::uint64_t)>& framesDone) {
    Error error;
    {
        // The block ends the recorder's life, and so its hold on the window's pauses, before the
        // writer finishes.
        AnimationRecorder recorder(
            window, [&writer, &framesDone, frames = std::uint64_t{0}](
                        const std::vector<platform::Colour>& pixels, std::uint32_t milliseconds) mutable {
                // The count moves on only after the writer has taken the frame, so a failed frame
                // is not announced.
                if (Error failure = writer.add(pixels, milliseconds)) {
                    return failure;
                }
                if (framesDone) {
                    framesDone(++frames);
                }
                return Error{};
            });
        window.captionProblem.clear();
        play();
        error = recorder.finish();
        result.frames = recorder.frames();
    }
    if (!error && !window.captionProblem.empty()) {
        error = Error(window.captionProblem);
    }
    // A failed animation is not finished: its file is thrown away.
    return error ? error : writer.finish();
}

}  // namespace

Error writeAnimation(const ByteSink& sink, AnimationFormat format, platform::Window& window,
                     const std::function<void()>& play, AnimationResult& result,
                     const std::function<void(std::uint64_t)>& framesDone) {
    result = AnimationResult{};
    if (format == AnimationFormat::Gif) {
        GifWriter writer(sink, window.width, window.height);
        Error error = record(writer, window, play, result, framesDone);
        // Read after a failure too, so the result covers the frames tried until then.
        result.reducedFrames = writer.reducedFrames();
        return error;
    }
    WebpWriter writer(sink, window.width, window.height);
    return record(writer, window, play, result, framesDone);
}

}  // namespace morvane::writers
