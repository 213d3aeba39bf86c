#include "grid/ModelBuilder.h"

#include <algorithm>
#include <memory>

#include "parallel/Workers.h"

namespace morvane::grid {

Error buildModel(HeightGrid& grid, Point3 light, Scene& scene) {
    scene.surface.reset();
    // A name that opens no file gives the empty Surface; its members are then filled as the
    // viewer's reader fills them, and built as the viewer builds them.
    auto surface = std::make_unique<Surface>("");
    surface->lightInit = light;
    if (!grid.empty()) {
        const auto rows = static_cast<std::size_t>(grid.rows);
        const auto cols = static_cast<std::size_t>(grid.cols);
        surface->heights = std::make_unique<std::unique_ptr<double[]>[]>(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            surface->heights[i] = std::make_unique_for_overwrite<double[]>(cols);
        }
        // The rows are copied on several cores; each is written whole.
        Workers::shared().forRange(
            static_cast<std::int64_t>(rows), Workers::rowsPerPiece(grid.cols),
            [&](std::int64_t begin, std::int64_t end) {
                for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end); ++i) {
                    std::copy_n(grid.heights.begin() + static_cast<std::ptrdiff_t>(i * cols), cols,
                                surface->heights[i].get());
                }
            });
        surface->rows = static_cast<int>(grid.rows);
        surface->cols = static_cast<int>(grid.cols);
    }
    grid.heights = {};
    surface->release(true, true);
    // The model is built at the view's size, not at the Surface's default.
    surface->setModelSize(scene.viewWidth, scene.viewHeight);
    surface->build();
    if (!grid.empty() && (surface->rows != grid.rows || surface->cols != grid.cols)) {
        return Error("not enough memory for the model of " + std::to_string(grid.rows) + " x " +
                     std::to_string(grid.cols) + " points");
    }
    scene.surface = std::move(surface);
    return Error{};
}

}  // namespace morvane::grid
