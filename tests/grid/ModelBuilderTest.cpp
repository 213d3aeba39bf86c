/*
 * Checks that building a model from a height grid gives the same vertices, at several view sizes,
 * as setting up a Surface by hand with that size before its build. The view's size has to be in
 * the scene before buildModel is called.
 */
#include "grid/preparation/ModelBuilder.h"

#include <gtest/gtest.h>

namespace morvane::grid {
namespace {

TEST(ModelBuilder, ModelIsBuiltAtTheViewsSize) {
    for (const std::int32_t size : {750, 500, 1200}) {
        Scene scene;
        scene.viewWidth = size;
        scene.viewHeight = size;
        HeightGrid grid;
        grid.rows = 2;
        grid.cols = 3;
        grid.heights = {1, 2, 3, 4, 5, 6};
        const Error error = buildModel(grid, Point3{0, 1, 0}, scene);
        // Stops here on an error, since scene.surface is dereferenced below.
        ASSERT_FALSE(error) << error.message();
        // The same heights built as a Surface of that size from the start.
        Grid<double> heights = std::make_unique<std::unique_ptr<double[]>[]>(2);
        for (int i = 0; i < 2; ++i) {
            heights[i] = std::make_unique<double[]>(3);
            for (int j = 0; j < 3; ++j) {
                // Row 1 gets 4, 5, 6, matching the row-by-row order of grid.heights.
                heights[i][j] = i * 3 + j + 1;
            }
        }
        Surface expected("");
        expected.replaceHeights(std::move(heights), 2, 3, Point3{0, 1, 0});
        expected.setModelSize(size, size);
        expected.build();
        const Surface& built = *scene.surface;
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 3; ++j) {
                // Compared without a tolerance: both sides should do the same arithmetic, so any
                // difference in size or scaling counts.
                EXPECT_EQ(built.vertexGrid()[i][j].x, expected.vertexGrid()[i][j].x) << size;
                EXPECT_EQ(built.vertexGrid()[i][j].y, expected.vertexGrid()[i][j].y) << size;
                EXPECT_EQ(built.vertexGrid()[i][j].z, expected.vertexGrid()[i][j].z) << size;
            }
        }
    }
}

}  // namespace
}  // namespace morvane::grid
