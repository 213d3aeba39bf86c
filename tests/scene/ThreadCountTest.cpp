#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parallel/Workers.h"
#include "platform/recording/RecordingWindow.h"
#include "scene/Commands.h"
#include "scene/Scene.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/SurfaceText.h"

namespace morvane {
namespace {

using platform::Event;

// Everything a run of frames leaves to see: every fill of every frame in paint order, and the bits
// of every stored normal and light cosine after each frame.
struct FrameRun {
    std::vector<Event> fills;
    std::vector<unsigned char> lighting;
};

FrameRun runFrames(const std::string& text, int threads) {
    Workers::setSharedThreads(threads);
    test::OpenedScene opened(text);
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    FrameRun run;
    auto frame = [&] {
        window.clearLog();
        platform::invalidate(window);
        scene.paint(window);
        for (const Event& e : window.events) {
            if (e.kind == Event::Kind::Fill) {
                run.fills.push_back(e);
            }
        }
        const Surface& s = *scene.surface;
        for (std::int64_t r = 0; r < s.triangleRows(); ++r) {
            const auto* row = reinterpret_cast<const unsigned char*>(s.facetGrid()[r]);
            run.lighting.insert(run.lighting.end(), row, row + sizeof(Facet) * s.triangleCols());
        }
    };
    frame();
    for (const auto& op : operations) {
        scene.command(op.command, window);
        scene.step(StepUp);
        frame();
        scene.step(StepDown);
        scene.step(StepDown);
        frame();
    }
    scene.command(cmd::Reset, window);
    frame();
    return run;
}

// A grid large enough that every stage is split into many pieces: one thread and several give the
// same frames, fill for fill and bit for bit.
TEST(ThreadCount, OneThreadAndSeveralGiveTheSameFrames) {
    const std::string text = test::bumpyGrid(150, 130);
    const FrameRun one = runFrames(text, 1);
    for (int threads : {2, 5, 16}) {
        const FrameRun many = runFrames(text, threads);
        EXPECT_TRUE(many.fills == one.fills) << threads << " threads";
        EXPECT_TRUE(many.lighting == one.lighting) << threads << " threads";
    }
    EXPECT_EQ(one.fills.size(), 18u * (2 * 150 - 2) * (130 - 1));
    Workers::setSharedThreads(Workers::cores());
}

}  // namespace
}  // namespace morvane
