/*
 * Tests pickPoint against a brute-force answer taken from the painted frame. For several views it
 * builds a small model, applies command clicks to the scene and paints it, then asks for the
 * picked point at each pixel. The expected fill is found by rasterizing the window's recorded
 * fills one by one, so the scene must be painted before its points and fills are read.
 */
#include "web/Pick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "grid/preparation/ModelBuilder.h"
#include "platform/raster/RasterWindow.h"
#include "platform/rasterizer/Rasterizer.h"

namespace morvane::web {
namespace {

// Whether the fill covers pixel (x, y): the fill alone rasterized into a frame, its pixel read.
bool fillCovers(const platform::Fill& fill, std::int32_t x, std::int32_t y, std::int32_t size) {
    // Uses the rasterizer itself rather than a second inside test, which could decide edge pixels
    // differently. Colour 1 marks covered pixels on a frame of 0, and only row y is asked for. x
    // and y must lie in 0 to size - 1, since they index the frame directly.
    std::vector<platform::Colour> frame(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
    platform::rasterizeTriangle(platform::PixelFrame{frame.data(), size, size}, fill.corners, 1, y, y + 1);
    return frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                 static_cast<std::size_t>(x)] == 1;
}

// Every pixel of frames where nearer columns cover farther ones: the point picked is a corner of
// the fill painted last over the pixel (from the frame's own list of fills, in paint order), the
// one nearest the pixel, with the grid's height; the background gives none, exactly where the
// frame is white.
TEST(Pick, ThePointOfTheTriangleSeenAtEveryPixel) {
    constexpr std::int32_t size = 90;
    // Each pair is a command and its clicks, the sign giving the direction:
    // {RotateObserverAzimuth, -2} is one command followed by two StepDown.
    const std::vector<std::pair<std::int32_t, int>> views[] = {
        {},
        {{cmd::RotateObserverElevation, 3}, {cmd::RotateObserverAzimuth, -2}},
        {{cmd::RotateObserverElevation, -4}, {cmd::Zoom, 2}, {cmd::TranslationX, 1}},
    };
    for (const auto& steps : views) {
        Scene scene;
        scene.frameScale = static_cast<double>(size) / 750;
        grid::HeightGrid grid;
        grid.rows = 7;
        grid.cols = 9;
        for (std::int64_t i = 0; i < grid.rows; ++i) {
            for (std::int64_t j = 0; j < grid.cols; ++j) {
                grid.heights.push_back(std::sin(static_cast<double>(i * 3 + j)) * 40 +
                                       static_cast<double>(i * j));
            }
        }
        // Copied before buildModel receives grid, so the heights compared below are those put in
        // here.
        const grid::HeightGrid heights = grid;
        ASSERT_FALSE(grid::buildModel(grid, Point3{-0.8, 1, 0.5}, scene));
        platform::Window window(size, size);
        for (const auto& [command, clicks] : steps) {
            scene.command(command, window);
            for (int k = 0; k < std::abs(clicks); ++k) {
                scene.step(clicks > 0 ? StepUp : StepDown);
            }
        }
        platform::invalidate(window);
        scene.paint(window);
        const auto& points = scene.vertexPoints();
        int over = 0;
        for (std::int32_t y = 0; y < size; ++y) {
            for (std::int32_t x = 0; x < size; ++x) {
                const std::string where = std::to_string(steps.size()) + " steps, (" + std::to_string(x) +
                                          ", " + std::to_string(y) + ")";
                const std::optional<PickedPoint> picked = pickPoint(scene, x, y);
                ASSERT_EQ(picked.has_value(), window.pixel(x, y) != platform::Window::background) << where;
                if (!picked) {
                    continue;
                }
                ++over;
                const platform::Fill* seen = nullptr;
                // Later fills paint over earlier ones, so the search runs backwards and stops at
                // the first that covers the pixel.
                for (auto fill = window.fills.rbegin(); fill != window.fills.rend() && !seen; ++fill) {
                    if (fillCovers(*fill, x, y, size)) {
                        seen = &*fill;
                    }
                }
                ASSERT_NE(seen, nullptr) << where;
                EXPECT_EQ(seen->colour, window.pixel(x, y)) << where;
                const platform::WindowPoint at =
                    points[static_cast<std::size_t>(picked->row * grid.cols + picked->col)];
                double best = HUGE_VAL;
                bool isCorner = false;
                for (const platform::WindowPoint& corner : seen->corners) {
                    const double d = std::hypot(corner.x - x, corner.y - y);
                    best = std::min(best, d);
                    // Compared by window position, not by vertex index, so any vertex drawn at a
                    // corner's position passes.
                    isCorner = isCorner || (corner.x == at.x && corner.y == at.y);
                }
                EXPECT_TRUE(isCorner) << where;
                EXPECT_EQ(std::hypot(at.x - x, at.y - y), best) << where;
                EXPECT_EQ(picked->height, heights.at(picked->row, picked->col)) << where;
            }
        }
        // More than 810 of the 8100 pixels must show the model; an empty frame would otherwise
        // pass the checks above.
        EXPECT_GT(over, size * size / 10) << steps.size() << " steps";
    }
}

}  // namespace
}  // namespace morvane::web
