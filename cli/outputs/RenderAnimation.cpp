#include "cli/outputs/RenderAnimation.h"

#include <cstdint>
#include <ostream>

#include "writers/AtomicFile.h"
#include "writers/ColourBar.h"
#include "writers/animation/AnimationOutput.h"

namespace morvane::cli {

using writers::AnimationFormat;
using writers::AnimationResult;
using writers::AtomicFile;
using writers::ByteSink;
using writers::ColourBar;
using writers::drawColourBar;
using writers::writeAnimation;

namespace {

constexpr const char* program = "morvane-render";

// The same calls as the viewer's window procedure: a menu command, then one step per click, each
// click followed by a repaint request. afterClick runs after each click, afterReset after a Reset.
template <class AfterClick, class AfterReset>
void eachClick(const std::vector<Action>& actions, Scene& scene, platform::Window& window,
               AfterClick afterClick, AfterReset afterReset) {
    for (const Action& action : actions) {
        scene.command(action.command, window);
        if (action.reset) {
            afterReset();
            continue;
        }
        const StepKind kind = action.clicks > 0 ? StepUp : StepDown;
        const std::int64_t clicks = action.clicks > 0 ? action.clicks : -action.clicks;
        for (std::int64_t i = 0; i < clicks; ++i) {
            scene.step(kind);
            platform::invalidate(window);
            afterClick();
        }
    }
}

// The clicks of an animation that changed nothing, each on its way to a frame: they draw none.
struct UnchangedClicks {
    std::int64_t pastObserverStop = 0;  // observer turns at their stop
    std::int64_t other = 0;             // other clicks that left the view as it was
    std::int64_t all() const { return pastObserverStop + other; }
};

// The same clicks as an animation: the starting view, then a frame after each click that changed
// the view and after each Reset, each shown for the delay, as a user clicking at that pace would
// see them. A click that changed nothing (an observer turn past its stop) would show the frame
// before it again: it is counted in `unchanged` and drawn not at all.
void playActions(const std::vector<Action>& actions, std::uint32_t delay, Scene& scene,
                 platform::Window& window, UnchangedClicks& unchanged) {
    const auto show = [&] {
        scene.paint(window);
        platform::pause(window, delay);
    };
    platform::invalidate(window);
    show();
    const auto afterClick = [&] {
        if (scene.lastStepChanged()) {
            show();
        } else if (scene.operation == cmd::RotateObserverAzimuth ||
                   scene.operation == cmd::RotateObserverElevation) {
            ++unchanged.pastObserverStop;
        } else {
            ++unchanged.other;
        }
    };
    // Reset has asked for its repaint itself.
    eachClick(actions, scene, window, afterClick, show);
}

// In an animation, the colour bar is drawn under the frame before each frame is taken: with its
// labels the first time, then copied back over whatever clearing the frame left of it.
void drawBarAtEachPause(platform::Window& window, std::int32_t size, const ColourBar& bar) {
    window.onPause = [&window, size, bar, taken = std::move(window.onPause),
                      strip = std::vector<platform::Colour>()](const platform::Window&,
                                                               std::uint32_t milliseconds) mutable {
        const auto below = window.pixels.begin() + static_cast<std::ptrdiff_t>(size) * window.width;
        if (strip.empty()) {
            if (const Error error = drawColourBar(window, size, bar)) {
                window.captionProblem = error.message();
            }
            strip.assign(below, window.pixels.end());
        } else {
            std::copy(strip.begin(), strip.end(), below);
            window.markDrawn(size, window.height);
        }
        if (taken) {
            taken(window, milliseconds);
        }
    };
}

// The frames the demonstration shows: each operation's caption and its ten steps, and the end.
constexpr double demoFrames = 8 * 11 + 1;

}  // namespace

double clicksOf(const std::vector<Action>& actions) {
    double clicks = 0;
    for (const Action& action : actions) {
        clicks += static_cast<double>(action.clicks > 0 ? action.clicks : -action.clicks);
    }
    return clicks;
}

void applyActions(const std::vector<Action>& actions, Scene& scene, platform::Window& window,
                  Progress& progress) {
    double done = 0;
    eachClick(
        actions, scene, window, [&] { progress.update(++done); }, [] {});
}

Error writeAnimationFile(const Options& options, const Colouring& colouring, Scene& scene,
                         platform::Window& window, std::ostream& err, bool terminal) {
    AtomicFile file;
    if (const Error error = file.open(options.output)) {
        return error;
    }
    const ByteSink sink = [&file](const void* data, std::size_t size) { return file.write(data, size); };
    UnchangedClicks unchanged;
    const auto play = [&] {
        if (colouring.bar) {
            drawBarAtEachPause(window, options.size, *colouring.bar);
        }
        if (options.animation == Animation::Demo) {
            scene.demo(window);
        } else {
            playActions(options.actions, options.delay, scene, window, unchanged);
        }
    };
    const AnimationFormat format = *outputRow(options.outputKind).plays;
    // At most one frame per click and per Reset besides the first (equal frames are merged).
    double frames = demoFrames;
    if (options.animation != Animation::Demo) {
        frames = 1 + clicksOf(options.actions);
        for (const Action& action : options.actions) {
            frames += action.reset ? 1 : 0;
        }
    }
    AnimationResult result;
    Error error;
    {
        Progress progress(err, terminal, "encoding the animation", frames);
        // A click that drew nothing is done as soon as it is seen.
        error = writeAnimation(sink, format, window, play, result, [&](std::uint64_t done) {
            progress.update(static_cast<double>(done) + static_cast<double>(unchanged.all()));
        });
    }
    if (error || (error = file.commit())) {
        return error;
    }
    if (unchanged.pastObserverStop > 0) {
        err << program << ": note: " << unchanged.pastObserverStop
            << (unchanged.pastObserverStop == 1 ? " click" : " clicks")
            << " past the observer's stop drew nothing\n";
    }
    if (unchanged.other > 0) {
        err << program << ": note: " << unchanged.other << (unchanged.other == 1 ? " click" : " clicks")
            << " that changed nothing drew nothing\n";
    }
    if (result.reducedFrames > 0) {
        err << program << ": note: " << result.reducedFrames << " of the " << result.frames
            << " frames held more than 256 colours; the GIF draws the rarest of them with the nearest kept\n";
    }
    return Error{};
}

}  // namespace morvane::cli
