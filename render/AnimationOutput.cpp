/*
 * Records an animation into a GIF or WebP file: play draws into the window, the recorder hands its
 * frames to the chosen writer, and the writer is finished only if both the recording and the
 * captions succeeded. The template lets both writers share that order of steps.
 */
#include "render/AnimationOutput.h"

#include "render/AnimationRecorder.h"
#include "render/GifWriter.h"
#include "render/WebpWriter.h"

namespace morvane::render {

namespace {

template <typename Writer>
bool record(Writer& writer, platform::Window& window, const std::function<void()>& play,
            AnimationResult& result, std::string& reason) {
    bool ok = true;
    {
        AnimationRecorder recorder(
            window, [&writer](const std::vector<platform::Colour>& pixels, std::uint32_t milliseconds,
                              std::string& why) { return writer.add(pixels, milliseconds, why); });
        // Cleared before play, so a problem found afterwards belongs to this animation. It is
        // looked at only when the recorder succeeded, so a recorder's own reason is kept.
        window.captionProblem.clear();
        play();
        ok = recorder.finish(reason);
        result.frames = recorder.frames();
    }
    if (ok && !window.captionProblem.empty()) {
        reason = window.captionProblem;
        ok = false;
    }
    // A failed animation is not finished: its file is thrown away.
    return ok && writer.finish(reason);
}

}  // namespace

bool writeAnimation(std::FILE* file, AnimationFormat format, platform::Window& window,
                    const std::function<void()>& play, AnimationResult& result, std::string& reason) {
    result = AnimationResult{};
    if (format == AnimationFormat::Gif) {
        GifWriter writer(file, window.width, window.height);
        const bool ok = record(writer, window, play, result, reason);
        result.reducedFrames = writer.reducedFrames();
        return ok;
    }
    WebpWriter writer(file, window.width, window.height);
    return record(writer, window, play, result, reason);
}

}  // namespace morvane::render
