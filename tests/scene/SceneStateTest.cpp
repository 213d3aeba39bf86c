/*
 * Checks what Scene keeps and what it replaces over its life: construction, reset, opening a file,
 * opening another and failing to open one. The view (observer, screen point, angle totals) and the
 * chosen operation live in the scene, while the surface is built from a file, so the tests check
 * the two separately. A reset restores the view and the surface, whereas opening a file swaps the
 * surface and leaves the view alone. Surfaces are compared with one built afresh from the same
 * file.
 */
#include <gtest/gtest.h>

#include "platform/recording/RecordingWindow.h"
#include "scene/Scene.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/SurfaceText.h"

namespace morvane {
namespace {

using test::expectAsFreshlyBuilt;
using test::expectDefaultView;
using test::SampleFolder;

TEST(SceneLifecycle, ANewSceneHasTheDefaultViewNoSurfaceAndNoOperation) {
    Scene scene;
    expectDefaultView(scene);
    EXPECT_EQ(scene.surface, nullptr);
    EXPECT_EQ(scene.operation, Scene::noOperation);
    // Pins the number itself, besides the name, so renumbering the constant is noticed.
    EXPECT_EQ(Scene::noOperation, 0);
}

TEST(SceneLifecycle, ResetUndoesRotationsZoomsTranslationsAndLightTurns) {
    test::OpenedScene opened(test::bumpyGrid(5, 4));
    Scene& scene = opened.scene;
    platform::Window& window = opened.window;
    const std::int32_t ops[] = {cmd::RotateObserverAzimuth,
                                cmd::RotateObserverElevation,
                                cmd::Zoom,
                                cmd::TranslationX,
                                cmd::TranslationY,
                                cmd::TranslationZ,
                                cmd::RotateLightAzimuth,
                                cmd::RotateLightElevation};
    // Each operation is chosen and then stepped three times, so the changes of all eight pile up
    // before the single reset.
    for (std::int32_t op : ops) {
        scene.command(op, window);
        scene.step(StepUp);
        scene.step(DemoStepUp);
        scene.step(StepDown);
    }
    // Makes sure the view really left its defaults; otherwise the checks after the reset would
    // pass without proving anything.
    ASSERT_NE(scene.azimuthTotal, 0.0);
    ASSERT_NE(scene.observer.z, 4200.0);

    scene.command(cmd::Reset, window);

    expectDefaultView(scene);
    // Reset sent as a command also becomes the current operation, unlike a direct call to reset(),
    // which the next test shows leaving it alone.
    EXPECT_EQ(scene.operation, cmd::Reset);
    expectAsFreshlyBuilt(*scene.surface, opened.file);
}

TEST(SceneLifecycle, ResetWithNoSurfaceRestoresTheViewOnly) {
    Scene scene;
    // The fields are set directly because there is no surface to turn. Each value differs from its
    // default, so a field that reset misses is seen.
    scene.observer = Point3{1, 2, 3};
    scene.screenPoint = Point3{4, 5, 6};
    scene.azimuthTotal = 0.5;
    scene.elevationTotal = -0.5;
    scene.operation = cmd::Zoom;

    // Must cope with a null surface and must not create one.
    scene.reset();

    expectDefaultView(scene);
    EXPECT_EQ(scene.surface, nullptr);
    EXPECT_EQ(scene.operation, cmd::Zoom);
}

TEST(SceneLifecycle, OpeningAFileReplacesTheSurfaceAndKeepsTheView) {
    SampleFolder folder;
    const std::string first = folder.write("first.dat", test::exampleText);
    // Its 4 by 6 grid differs in both counts from the 3 by 2 of the first file, so a surface left
    // over from the first cannot pass.
    const std::string second = folder.write("second.dat", test::bumpyGrid(4, 6));
    Scene scene;
    platform::Window window;
    scene.openSurface(first.c_str());
    scene.command(cmd::RotateObserverAzimuth, window);
    scene.step(StepUp);
    scene.command(cmd::RotateObserverElevation, window);
    scene.step(StepDown);
    // Copies taken before the second opening, since the scene's own fields are what that opening
    // might change.
    const Point3 observer = scene.observer;
    const Point3 screenPoint = scene.screenPoint;
    const double azimuth = scene.azimuthTotal;
    const double elevation = scene.elevationTotal;

    scene.openSurface(second.c_str());

    ASSERT_NE(scene.surface, nullptr);
    EXPECT_EQ(scene.surface->rowCount(), 4);
    EXPECT_EQ(scene.surface->colCount(), 6);
    EXPECT_EQ(scene.surface->modelWidth, 750);
    EXPECT_EQ(scene.surface->modelHeight, 750);
    EXPECT_TRUE(test::same(scene.observer, observer));
    EXPECT_TRUE(test::same(scene.screenPoint, screenPoint));
    EXPECT_EQ(scene.azimuthTotal, azimuth);
    EXPECT_EQ(scene.elevationTotal, elevation);
    EXPECT_EQ(scene.operation, cmd::RotateObserverElevation);
    // The surface matches a fresh one even though the view is turned, so the kept angles must not
    // be worked into the new surface.
    expectAsFreshlyBuilt(*scene.surface, second);
}

TEST(SceneLifecycle, TheViewSizeBecomesTheModelSizeAtTheNextRebuild) {
    SampleFolder folder;
    const std::string file = folder.write("example.dat", test::exampleText);
    Scene scene;
    scene.viewWidth = 600;  // only to tell width from height; the program keeps 750 x 750
    scene.viewHeight = 300;
    scene.openSurface(file.c_str());
    EXPECT_EQ(scene.surface->modelWidth, 600);
    EXPECT_EQ(scene.surface->modelHeight, 300);
    expectAsFreshlyBuilt(*scene.surface, file);  // built with 750 x 750, not rebuilt
}

TEST(SceneLifecycle, AFileThatDoesNotOpenGivesAnEmptySurfaceThatDrawsNothing) {
    SampleFolder folder;
    Scene scene;
    platform::Window window;
    scene.openSurface(folder.missing().c_str());
    // A file that cannot be opened still yields a surface object, with no rows and no columns.
    // Code after openSurface can therefore rely on the pointer.
    ASSERT_NE(scene.surface, nullptr);
    EXPECT_EQ(scene.surface->rowCount(), 0);
    EXPECT_EQ(scene.surface->colCount(), 0);

    scene.paint(window);
    scene.reset();
    EXPECT_EQ(window.count(platform::Event::Kind::Fill), 0u);
    // The empty surface still gets one complete paint cycle, just without fills, and the reset
    // after it adds no cycle of its own.
    EXPECT_EQ(window.paintCycles().size(), 1u);
}

}  // namespace
}  // namespace morvane
