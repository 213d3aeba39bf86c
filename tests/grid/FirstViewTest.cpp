#include "grid/view/FirstView.h"

#include <gtest/gtest.h>

#include <vector>

#include "grid/preparation/ModelBuilder.h"
#include "scene/Commands.h"
#include "tests/support/HeightGridText.h"

// The file's own namespace: its helpers' names stay apart from those of the files it is compiled with.
namespace morvane::grid::first_view_test {
namespace {

using test::gridOf;

// Rows from south to north, columns from west to east, become rows from west to east, each from
// north to south: the cells, the voids, the cells' sizes and the blocks of a reduction together.
TEST(FirstView, TurningNorthAwayMovesEveryCellWithItsVoidAndSizes) {
    HeightGrid grid = gridOf(2, 3, {1, 2, 3, 4, 5, 6});  // south row 1 2 3, north row 4 5 6
    grid.voids = {0, 1, 0, 0, 0, 0};
    grid.ground = GroundCells{30, 20, GroundCells::Units::Metres, 0, true};
    grid.rowFactor = 2;
    grid.colFactor = 5;
    turnNorthAway(grid);
    EXPECT_EQ(grid.rows, 3);
    EXPECT_EQ(grid.cols, 2);
    EXPECT_EQ(std::vector<double>(grid.heights.begin(), grid.heights.end()),
              (std::vector<double>{4, 1, 5, 2, 6, 3}));
    EXPECT_EQ(grid.voids, (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(grid.ground->width, 20);
    EXPECT_EQ(grid.ground->height, 30);
    EXPECT_EQ(grid.rowFactor, 5);
    EXPECT_EQ(grid.colFactor, 2);
}

// The steps, clicked on the Scene of the grid's model, frame every corner of it inside the view.
TEST(FirstView, TheStepsFrameTheModelInsideTheView) {
    struct Case {
        std::int64_t rows;
        std::int64_t cols;
    };
    for (const Case c : {Case{2, 2}, Case{5, 40}, Case{40, 5}, Case{30, 30}, Case{2, 2048}, Case{2048, 2}}) {
        std::vector<double> heights;
        for (std::int64_t k = 0; k < c.rows * c.cols; ++k) {
            heights.push_back(-static_cast<double>(c.cols) / 2 + static_cast<double>(k % 5));
        }
        HeightGrid grid = gridOf(c.rows, c.cols, heights);
        const std::vector<ViewStep> steps = firstViewSteps(grid);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front().command, cmd::RotateObserverElevation);
        EXPECT_EQ(steps.front().clicks, firstViewElevationClicks);
        Scene scene;
        ASSERT_FALSE(buildModel(grid, {0, 1, 0}, scene));
        for (const ViewStep& step : steps) {
            EXPECT_LE(std::abs(step.clicks), 1000) << c.rows << " x " << c.cols;
            scene.operation = step.command;  // as the menu command chooses it
            for (std::int64_t k = 0; k < std::abs(step.clicks); ++k) {
                scene.step(step.clicks > 0 ? StepUp : StepDown);
            }
        }
        double left = 750, right = 0, top = 750, bottom = 0;
        for (int i = 0; i < scene.surface->rowCount(); ++i) {
            for (int j = 0; j < scene.surface->colCount(); ++j) {
                const Point3 p = scene.projectPoint(scene.surface->vertexGrid()[i][j]);
                left = std::min(left, p.x);
                right = std::max(right, p.x);
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
            }
        }
        const std::string where = std::to_string(c.rows) + " x " + std::to_string(c.cols);
        EXPECT_GT(left, 7.5) << where;
        EXPECT_LT(right, 742.5) << where;
        EXPECT_GT(top, 7.5) << where;
        EXPECT_LT(bottom, 742.5) << where;
        EXPECT_NEAR((left + right) / 2, 375, 90) << where;
        EXPECT_NEAR((top + bottom) / 2, 375, 90) << where;
        EXPECT_GT(std::max(right - left, bottom - top), 0.8 * 750) << where;
    }
    EXPECT_TRUE(firstViewSteps(gridOf(1, 3, {1, 2, 3})).empty());
}

TEST(FirstView, StepsReadAsTheToolsOptions) {
    EXPECT_EQ(stepOptions({{cmd::RotateObserverElevation, 6}, {cmd::Zoom, -3}, {cmd::TranslationY, 12}}),
              "--step RotateObserverElevation=6 --step Zoom=-3 --step TranslationY=12");
    EXPECT_EQ(stepOptions({}), "");
}

}  // namespace
}  // namespace morvane::grid::first_view_test
