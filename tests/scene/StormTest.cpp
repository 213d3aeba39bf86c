#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/recording/RecordingWindow.h"
#include "scene/Commands.h"
#include "scene/Scene.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/SurfaceText.h"

namespace morvane {
namespace {

using platform::Event;
using Kind = Event::Kind;

// What the Win32 back end holds of GDI follows the paint cycles: a context and a null pen from
// each beginPaint to its endPaint, a brush only inside one fill. So the objects stay steady exactly
// when every cycle ends before the next begins, nothing is drawn outside one, and none is left open.
void expectBalancedCycles(const platform::Window& window, const std::string& when) {
    int open = 0;
    std::int64_t outside = 0;
    std::int64_t nested = 0;
    std::int64_t unmatched = 0;
    for (const Event& e : window.events) {
        switch (e.kind) {
            case Kind::BeginPaint:
                nested += open;
                open = 1;
                break;
            case Kind::EndPaint:
                unmatched += 1 - open;
                open = 0;
                break;
            case Kind::Fill:
            case Kind::Text:
                outside += 1 - open;
                break;
            default:
                break;
        }
    }
    EXPECT_EQ(nested, 0) << when;
    EXPECT_EQ(unmatched, 0) << when;
    EXPECT_EQ(outside, 0) << when;
    EXPECT_EQ(open, 0) << when;
    EXPECT_FALSE(window.context.open) << when;
}

// The Wine storm test drives the real program; this one counts what it cannot see there.
TEST(Storm, ThousandsOfClicksADemonstrationAndLargeFilesKeepThePaintCyclesBalanced) {
    test::OpenedScene opened(test::bumpyGrid(40, 40));
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    scene.paint(window);
    const std::vector<Event> fresh = window.frames().at(0).fills;

    std::vector<std::int32_t> numbers;
    for (const OperationName& op : operations) {
        numbers.push_back(op.command);
    }
    numbers.push_back(cmd::Reset);
    numbers.push_back(12345);
    for (std::int32_t number : numbers) {
        window.clearLog();
        scene.command(number, window);
        for (int k = 0; k < 1000; ++k) {
            scene.step(k % 3 == 0 ? StepDown : StepUp);
            if (k % 100 == 99) {
                scene.paint(window);
            }
        }
        expectBalancedCycles(window, "clicks of " + std::to_string(number));
        EXPECT_LE(std::abs(scene.azimuthTotal), 0.7853981633974483);
        EXPECT_LE(std::abs(scene.elevationTotal), 0.7853981633974483);
    }
    scene.command(cmd::Reset, window);
    window.clearLog();
    scene.paint(window);
    EXPECT_EQ(window.frames().at(0).fills, fresh) << "Reset after the storm draws the surface as opened";

    window.clearLog();
    scene.command(cmd::Demo, window);
    for (int k = 0; k < 200; ++k) {
        scene.step(k % 2 == 0 ? StepDown : StepUp);
    }
    scene.paint(window);
    expectBalancedCycles(window, "the demonstration and the clicks after it");
    EXPECT_EQ(window.frames().size(), 82u);

    const std::string large = opened.folder.write("large.dat", test::bumpyGrid(200, 200));
    for (int i = 0; i < 4; ++i) {
        window.clearLog();
        scene.openSurface(large.c_str());
        scene.paint(window);
        expectBalancedCycles(window, "opening the large file");
        EXPECT_EQ(window.count(Kind::Fill), 2u * 199 * 199);
    }
    scene.openSurface(opened.file.c_str());
    window.clearLog();
    scene.paint(window);
    EXPECT_EQ(window.frames().at(0).fills, fresh) << "the sample opened again draws as at first";
}

}  // namespace
}  // namespace morvane
