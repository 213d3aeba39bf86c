#include "grid/preparation/ModelBuilder.h"

#include <algorithm>
#include <memory>
#include <new>

#include "memory/FreshPages.h"
#include "parallel/Workers.h"

namespace morvane::grid {

Error buildModel(HeightGrid& grid, Point3 light, Scene& scene) {
    scene.surface.reset();
    // A name that opens no file gives the empty Surface; its members are then filled as the
    // viewer's reader fills them, and built as the viewer builds them.
    auto surface = std::make_unique<Surface>("");
    if (scene.verticesOnly) {
        surface->keepVerticesOnly();
    }
    Grid<double> heights;
    if (!grid.empty()) {
        const auto rows = static_cast<std::size_t>(grid.rows);
        const auto cols = static_cast<std::size_t>(grid.cols);
        heights = std::make_unique<std::unique_ptr<double[]>[]>(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            heights[i].reset(newRow<double>(cols, RowContents::Unwritten));
            if (!heights[i]) {
                throw std::bad_alloc();
            }
        }
        // The rows are copied on several cores; each is written whole.
        Workers::shared().forRange(
            static_cast<std::int64_t>(rows), Workers::rowsPerPiece(grid.cols),
            [&](std::int64_t begin, std::int64_t end) {
                for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end); ++i) {
                    std::copy_n(grid.heights.begin() + static_cast<std::ptrdiff_t>(i * cols), cols,
                                heights[i].get());
                }
            });
    }
    const int rows = grid.empty() ? 0 : static_cast<int>(grid.rows);
    const int cols = grid.empty() ? 0 : static_cast<int>(grid.cols);
    grid.heights = {};
    surface->replaceHeights(std::move(heights), rows, cols, light);
    // The model is built at the view's size, not at the Surface's default.
    surface->setModelSize(scene.viewWidth, scene.viewHeight);
    surface->build();
    if (!grid.empty() && (surface->rowCount() != grid.rows || surface->colCount() != grid.cols)) {
        return Error("not enough memory for the model of " + std::to_string(grid.rows) + " x " +
                     std::to_string(grid.cols) + " points");
    }
    scene.surface = std::move(surface);
    return Error{};
}

}  // namespace morvane::grid
