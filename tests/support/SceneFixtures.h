#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/recording/RecordingWindow.h"
#include "scene/Scene.h"
#include "surface/Surface.h"
#include "tests/support/Equality.h"
#include "tests/support/SampleFolder.h"

namespace morvane::test {

// A Scene with a sample surface opened from a folder of its own, and a recording window to
// command and paint it through.
struct OpenedScene {
    SampleFolder folder;
    std::string file;
    Scene scene;
    platform::Window window;

    explicit OpenedScene(const std::string& text) : file(folder.write("sample.dat", text)) {
        scene.openSurface(file.c_str());
    }

    // Chooses the operation, as the menu does, and steps it `times` times.
    void click(std::int32_t operation, StepKind kind, int times = 1) {
        scene.command(operation, window);
        for (int k = 0; k < times; ++k) {
            scene.step(kind);
        }
    }

    // Turns the observer up in azimuth, then in elevation, by `times` demonstration steps each.
    void turnObserverUp(int times) {
        for (std::int32_t turn : {cmd::RotateObserverAzimuth, cmd::RotateObserverElevation}) {
            click(turn, DemoStepUp, times);
        }
    }
};

// What a case of a table does to an opened scene (clicks, or calls into it), and its name.
struct SceneCase {
    const char* what;
    void (*apply)(OpenedScene&);
};

// The view a new Scene has, and every reset gives back.
inline void expectDefaultView(const Scene& scene) {
    EXPECT_EQ(scene.observer.x, 0.0);
    EXPECT_EQ(scene.observer.y, 0.0);
    EXPECT_EQ(scene.observer.z, 4200.0);
    EXPECT_EQ(scene.screenPoint.x, 0.0);
    EXPECT_EQ(scene.screenPoint.y, 0.0);
    EXPECT_EQ(scene.screenPoint.z, 3450.0);
    EXPECT_EQ(scene.viewWidth, 750);
    EXPECT_EQ(scene.viewHeight, 750);
    EXPECT_EQ(scene.azimuthTotal, 0.0);
    EXPECT_EQ(scene.elevationTotal, 0.0);
}

// Vertices, triangle corners and light exactly as in a Surface freshly made from the same file.
inline void expectAsFreshlyBuilt(const Surface& surface, const std::string& fileName) {
    Surface fresh(fileName.c_str());
    ASSERT_EQ(surface.rowCount(), fresh.rowCount());
    ASSERT_EQ(surface.colCount(), fresh.colCount());
    EXPECT_TRUE(same(surface.light, fresh.light)) << show(surface.light);
    for (int i = 0; i < fresh.rowCount(); ++i) {
        for (int j = 0; j < fresh.colCount(); ++j) {
            EXPECT_TRUE(same(surface.vertexGrid()[i][j], fresh.vertexGrid()[i][j]))
                << "vertex " << i << "," << j << ": " << show(surface.vertexGrid()[i][j]);
        }
    }
    for (std::int64_t r = 0; r < fresh.triangleRows(); ++r) {
        for (std::int64_t c = 0; c < fresh.triangleCols(); ++c) {
            const Triangle& a = surface.triangleGrid()[r][c];
            const Triangle& b = fresh.triangleGrid()[r][c];
            EXPECT_TRUE(same(a.p0, b.p0) && same(a.p1, b.p1) && same(a.p2, b.p2))
                << "triangle " << r << "," << c;
        }
    }
}

}  // namespace morvane::test
