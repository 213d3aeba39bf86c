#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/Conversion.h"
#include "platform/recording/RecordingWindow.h"
#include "scene/Scene.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/SurfaceText.h"

#include "tests/scene/PaintFills.h"

namespace morvane {
namespace {

bool sameBits(const Point3& a, const Point3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every triangle of the Surface holds, bit for bit, the normal and light cosine that getTriangle,
// the definition, stores now (it stores them again, so a fault shows once).
void expectCurrentLighting(Surface& s) {
    for (std::int64_t r = 0; r < s.triangleRows(); ++r) {
        for (std::int64_t c = 0; c < s.triangleCols(); ++c) {
            const Triangle stored = s.triangleGrid()[r][c];
            const Triangle defined = s.getTriangle(static_cast<int>(r), static_cast<int>(c));
            EXPECT_TRUE(sameBits(stored.normal, defined.normal)) << r << "," << c;
            EXPECT_EQ(std::memcmp(&stored.lightCos, &defined.lightCos, sizeof(double)), 0) << r << "," << c;
        }
    }
}

// Paints a frame; every triangle then holds its current normal and light cosine, and the frame
// holds the fills drawTriangle gives for them, in paint order.
void expectCurrentFrame(Scene& scene, platform::Window& window) {
    window.clearLog();
    platform::invalidate(window);
    scene.paint(window);
    const std::vector<Event> fills = window.paintCycles().at(0).fills;
    expectCurrentLighting(*scene.surface);
    const Surface& s = *scene.surface;
    EXPECT_EQ(fills.size(), static_cast<std::size_t>(s.triangleRows() * s.triangleCols()));
    EXPECT_EQ(fills, fillsOfTheDefinition(scene));
}

TEST(Paint, AfterAFrameEveryTriangleHoldsItsCurrentNormalAndLightCosine) {
    test::OpenedScene opened(test::bumpyGrid(4, 5));
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    scene.paint(window);
    // Moving the vertices and then the light leaves the stored cosines stale until the next frame.
    scene.command(cmd::TranslationY, window);
    scene.step(StepUp);
    scene.command(cmd::RotateLightAzimuth, window);
    scene.step(DemoStepUp);
    expectCurrentFrame(scene, window);
}

// A click that touches the triangles brings their lighting up to date at once, and the frame after
// it uses what the click found. Whatever else happens between two frames, by a click or by a
// caller reaching into the Scene or the Surface, the next frame still shows the current lighting.
// Each case's clicks or calls come between two frames.
const test::SceneCase lightingCases[] = {
    {"nothing", [](test::OpenedScene&) {}},
    {"a zoom click", [](test::OpenedScene& o) { o.click(cmd::Zoom, StepUp); }},
    {"translation clicks on all three axes",
     [](test::OpenedScene& o) {
         for (std::int32_t axis : {cmd::TranslationX, cmd::TranslationY, cmd::TranslationZ}) {
             o.click(axis, StepDown);
         }
     }},
    {"observer turns up to and beyond the limit", [](test::OpenedScene& o) { o.turnObserverUp(12); }},
    {"a light turn after a zoom click",
     [](test::OpenedScene& o) {
         o.click(cmd::Zoom, StepDown);
         o.click(cmd::RotateLightElevation, StepUp);
     }},
    {"a zoom click after a light turn",
     [](test::OpenedScene& o) {
         o.click(cmd::RotateLightAzimuth, DemoStepUp);
         o.click(cmd::Zoom, StepUp);
     }},
    {"the light set by hand after a click",
     [](test::OpenedScene& o) {
         o.click(cmd::Zoom, StepUp);
         o.scene.surface->light = {-0.3, 0.2, 0.9};
     }},
    {"the Surface zoomed and turned by hand",
     [](test::OpenedScene& o) {
         o.scene.surface->zoom(1.3);
         o.scene.surface->rotateObserverAzimuth(0.2, o.scene.screenPoint, o.scene.observer);
     }},
    {"the Surface translated by hand on two axes",
     [](test::OpenedScene& o) {
         o.scene.surface->translateY(-60);
         o.scene.surface->translateZ(5);
     }},
    {"the Surface rebuilt by hand after a click",
     [](test::OpenedScene& o) {
         o.click(cmd::TranslationY, StepUp);
         o.scene.surface->rebuild();
     }},
    {"getTriangle after a click",
     [](test::OpenedScene& o) {
         o.click(cmd::TranslationX, StepUp);
         o.scene.surface->getTriangle(2, 1);
     }},
    {"Reset after clicks",
     [](test::OpenedScene& o) {
         o.click(cmd::Zoom, StepUp);
         o.scene.command(cmd::Reset, o.window);
     }},
    {"a light of zero set by hand: every cosine NaN",
     [](test::OpenedScene& o) {
         o.scene.surface->light = {0, 0, 0};
     }},
    {"a level surface at height 0 opened: every normal solved from a singular system",
     [](test::OpenedScene& o) {
         o.scene.openSurface(o.folder.write("level.dat", "0 1 0\n3 4\n0 0 0 0\n0 0 0 0\n0 0 0 0\n").c_str());
     }},
    {"a frame scale set by hand after a click",
     [](test::OpenedScene& o) {
         o.click(cmd::RotateObserverElevation, StepUp);
         o.scene.frameScale = 1000 / 750.0;
     }},
    {"another surface of the same size opened",
     [](test::OpenedScene& o) {
         o.click(cmd::Zoom, StepUp);
         o.scene.openSurface(o.folder.write("other.dat", test::bumpyGrid(6, 7) + " ").c_str());
         o.scene.surface->light = {0.5, -1, 0.25};
     }},
};

TEST(Paint, EveryFrameShowsTheCurrentLighting) {
    for (const auto& c : lightingCases) {
        SCOPED_TRACE(c.what);
        test::OpenedScene opened(test::bumpyGrid(6, 7));
        expectCurrentFrame(opened.scene, opened.window);
        c.apply(opened);
        expectCurrentFrame(opened.scene, opened.window);
        // Twice: a frame that found everything current changes nothing.
        expectCurrentFrame(opened.scene, opened.window);
    }
}

// Between a click that moves the vertices and the frame that follows, every triangle already
// has its cell's vertices for corners and holds its current normal and light cosine.
TEST(Paint, AClickThatMovesTheVerticesBringsTheLightingUpToDate) {
    test::OpenedScene opened(test::bumpyGrid(6, 7));
    Scene& scene = opened.scene;
    scene.paint(opened.window);
    for (std::int32_t operation : {cmd::Zoom, cmd::TranslationY, cmd::RotateObserverElevation}) {
        SCOPED_TRACE(operation);
        scene.command(operation, opened.window);
        scene.step(StepUp);
        Surface& s = *scene.surface;
        for (std::int64_t r = 0; r < s.triangleRows(); ++r) {
            const int i = static_cast<int>(r / 2);
            for (int j = 0; j + 1 < s.colCount(); ++j) {
                const Point3 upper[3] = {s.vertexGrid()[i][j], s.vertexGrid()[i][j + 1],
                                         s.vertexGrid()[i + 1][j]};
                const Point3 lower[3] = {s.vertexGrid()[i][j + 1], s.vertexGrid()[i + 1][j + 1],
                                         s.vertexGrid()[i + 1][j]};
                const Point3* corners = r % 2 == 0 ? upper : lower;
                EXPECT_TRUE(same(s.triangleGrid()[r][j].p0, corners[0]) &&
                            same(s.triangleGrid()[r][j].p1, corners[1]) &&
                            same(s.triangleGrid()[r][j].p2, corners[2]))
                    << r << "," << j;
            }
        }
        expectCurrentLighting(s);
    }
}

}  // namespace
}  // namespace morvane
