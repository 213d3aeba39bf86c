#include "grid/view/FirstView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/Rotation.h"
#include "parallel/Workers.h"
#include "scene/Commands.h"
#include "scene/FrameFit.h"
#include "scene/FrameProjection.h"
#include "scene/Scene.h"

namespace morvane::grid {

namespace {

// A click's turn, zoom factors and move, as the Scene steps them.
constexpr double clickTurn = 0.08726646259971647;
constexpr double zoomUp = 1.1;
constexpr double zoomDown = 0.9;
constexpr double clickMove = FrameFit::clickMove;
// The frame's margin on every side, as a fraction of its width: the largest zoom is sought with the
// wider one, and the clicks' placement, a little off the sought one, must keep the narrower.
constexpr double soughtMargin = 0.03;
constexpr double keptMargin = 0.02;
// The model is sampled in at most this many blocks a side: the corners of each block's box bound
// every vertex in it, so the bounds found hold the whole surface.
constexpr std::int64_t blocksPerSide = 16;
// The first placement is refined on the vertices that lie outermost in it, of at most this many.
constexpr double vertexSample = 262144;
constexpr std::size_t outermost = 256;

// Cells without data draw nothing: the frame is fitted to the others.
bool isVoid(const HeightGrid& grid, std::int64_t i, std::int64_t j) {
    return !grid.voids.empty() && grid.voids[static_cast<std::size_t>(i * grid.cols + j)] != 0;
}

// Where Surface::build places the grid's vertices at the view's size.
struct ModelPlace {
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    double k = 0;  // height to y
    double s = 0;  // half the spacing of the points

    explicit ModelPlace(const HeightGrid& grid) : rows(grid.rows), cols(grid.cols) {
        const double size = Scene::viewSize * 1.6;
        // The largest height and the largest depth, each piece's and then the pieces' in order: the
        // same values as one pass would find.
        const auto count = static_cast<std::int64_t>(grid.heights.size());
        const std::int64_t grain = Workers::elementsPerPiece * 4;
        std::vector<std::pair<double, double>> parts(static_cast<std::size_t>((count + grain - 1) / grain));
        Workers::shared().forRange(count, grain, [&](std::int64_t begin, std::int64_t end) {
            double largest = 0;
            double deepest = 0;
            for (std::int64_t n = begin; n < end; ++n) {
                const double h = grid.heights[static_cast<std::size_t>(n)];
                largest = std::max(largest, h);
                deepest = std::max(deepest, std::fabs(h));
            }
            parts[static_cast<std::size_t>(begin / grain)] = {largest, deepest};
        });
        double largest = 0;
        double deepest = 0;
        for (const auto& [l, d] : parts) {
            largest = std::max(largest, l);
            deepest = std::max(deepest, d);
        }
        k = largest > 0 ? size / largest : deepest > 0 ? size / deepest : 0;
        s = size / static_cast<double>(cols);
    }
    Point3 vertex(std::int64_t i, std::int64_t j, double h) const {
        return {static_cast<double>(2 * i - cols) * s, k * h, static_cast<double>(2 * j - rows) * s};
    }
};

// The corners of the boxes around blocks of the model's vertices: they bound every vertex. Each row
// of blocks is taken on its own core, and the rows' corners then follow in order.
std::vector<Point3> sampleCorners(const HeightGrid& grid, const ModelPlace& place) {
    const std::int64_t rows = grid.rows;
    const std::int64_t cols = grid.cols;
    const std::int64_t rowStep = std::max<std::int64_t>(1, (rows - 1 + blocksPerSide - 1) / blocksPerSide);
    const std::int64_t colStep = std::max<std::int64_t>(1, (cols - 1 + blocksPerSide - 1) / blocksPerSide);
    std::vector<std::vector<Point3>> blockRows(static_cast<std::size_t>((rows - 1 + rowStep - 1) / rowStep));
    Workers::shared().forRange(static_cast<std::int64_t>(blockRows.size()), 1,
                               [&](std::int64_t from, std::int64_t to) {
                                   for (std::int64_t n = from; n < to; ++n) {
                                       const std::int64_t i0 = n * rowStep;
                                       const std::int64_t i1 = std::min(rows - 1, i0 + rowStep);
                                       std::vector<Point3>& corners = blockRows[static_cast<std::size_t>(n)];
                                       for (std::int64_t j0 = 0; j0 + 1 < cols; j0 += colStep) {
                                           const std::int64_t j1 = std::min(cols - 1, j0 + colStep);
                                           double low = std::numeric_limits<double>::infinity();
                                           double high = -low;
                                           for (std::int64_t i = i0; i <= i1; ++i) {
                                               for (std::int64_t j = j0; j <= j1; ++j) {
                                                   if (!isVoid(grid, i, j)) {
                                                       low = std::min(low, grid.at(i, j));
                                                       high = std::max(high, grid.at(i, j));
                                                   }
                                               }
                                           }
                                           if (low > high) {
                                               continue;  // a block of voids draws nothing
                                           }
                                           for (const std::int64_t i : {i0, i1}) {
                                               for (const std::int64_t j : {j0, j1}) {
                                                   corners.push_back(place.vertex(i, j, low));
                                                   corners.push_back(place.vertex(i, j, high));
                                               }
                                           }
                                       }
                                   }
                               });
    std::vector<Point3> corners;
    for (const std::vector<Point3>& row : blockRows) {
        corners.insert(corners.end(), row.begin(), row.end());
    }
    return corners;
}

// The model's vertices, every one of a grid of up to vertexSample points, else on a stride that
// keeps about that many, the last row and column always among them.
std::vector<Point3> sampleVertices(const HeightGrid& grid, const ModelPlace& place) {
    const double ratio = std::sqrt(static_cast<double>(grid.rows * grid.cols) / vertexSample);
    const std::int64_t stride = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(ratio)));
    const auto next = [stride](std::int64_t k, std::int64_t count) {
        return k == count - 1 ? count : std::min(k + stride, count - 1);
    };
    std::vector<Point3> points;
    for (std::int64_t i = 0; i < grid.rows; i = next(i, grid.rows)) {
        for (std::int64_t j = 0; j < grid.cols; j = next(j, grid.cols)) {
            if (!isVoid(grid, i, j)) {
                points.push_back(place.vertex(i, j, grid.at(i, j)));
            }
        }
    }
    return points;
}

// The projection of the default view turned up by the first view's elevation clicks.
FrameProjection observed() {
    Scene view;
    for (std::int64_t k = 0; k < firstViewElevationClicks; ++k) {
        rotateElevation(clickTurn, view.screenPoint);
        rotateElevation(clickTurn, view.observer);
    }
    return FrameProjection(view.observer, view.screenPoint, view.viewWidth);
}

// The largest zoom at which the centred model fits the sought margin, by bisection of its logarithm.
double largestZoom(const FrameFit& placement) {
    double low = std::log(1e-9);
    double high = std::log(1e3);
    if (!placement.fits(std::exp(low), soughtMargin)) {
        return 1;
    }
    for (int round = 0; round < 24; ++round) {
        const double middle = (low + high) / 2;
        (placement.fits(std::exp(middle), soughtMargin) ? low : high) = middle;
    }
    return std::exp(low);
}

// Right and left zoom clicks whose factors together are the largest not above `target`, and of
// those within 3 % of it the fewest clicks: each click of a large grid costs a pass over it.
void zoomClicks(double target, std::int64_t& up, std::int64_t& down) {
    const double logUp = std::log(zoomUp);
    const double logDown = std::log(zoomDown);
    const double logTarget = std::log(target);
    const std::int64_t fewestDown =
        target < 1 ? static_cast<std::int64_t>(std::ceil(logTarget / logDown)) : 0;
    double best = -std::numeric_limits<double>::infinity();
    std::vector<std::pair<std::int64_t, std::int64_t>> candidates;
    for (std::int64_t d = fewestDown; d <= fewestDown + 40; ++d) {
        const auto u =
            static_cast<std::int64_t>(std::floor((logTarget - static_cast<double>(d) * logDown) / logUp));
        if (u < 0) {
            continue;
        }
        candidates.push_back({u, d});
        best = std::max(best, static_cast<double>(u) * logUp + static_cast<double>(d) * logDown);
    }
    up = 0;
    down = fewestDown;
    std::int64_t fewest = std::numeric_limits<std::int64_t>::max();
    for (const auto& [u, d] : candidates) {
        const double logProduct = static_cast<double>(u) * logUp + static_cast<double>(d) * logDown;
        if (logProduct >= best + std::log(0.97) && u + d < fewest) {
            fewest = u + d;
            up = u;
            down = d;
        }
    }
}

double zoomOf(std::int64_t up, std::int64_t down) {
    double zoom = 1;
    for (std::int64_t k = 0; k < up; ++k) {
        zoom *= zoomUp;
    }
    for (std::int64_t k = 0; k < down; ++k) {
        zoom *= zoomDown;
    }
    return zoom;
}

}  // namespace

void turnNorthAway(HeightGrid& grid) {
    if (grid.empty()) {
        return;
    }
    const std::int64_t rows = grid.rows;
    const std::int64_t cols = grid.cols;
    HeightGrid::Heights heights(grid.heights.size());
    std::vector<std::uint8_t> voids(grid.voids.size());
    // Row r of the result is column r of the grid, read from its last row up.
    Workers::shared().forRange(cols, Workers::rowsPerPiece(rows), [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t r = begin; r < end; ++r) {
            for (std::int64_t c = 0; c < rows; ++c) {
                const auto from = static_cast<std::size_t>((rows - 1 - c) * cols + r);
                const auto to = static_cast<std::size_t>(r * rows + c);
                heights[to] = grid.heights[from];
                if (!voids.empty()) {
                    voids[to] = grid.voids[from];
                }
            }
        }
    });
    grid.heights = std::move(heights);
    grid.voids = std::move(voids);
    std::swap(grid.rows, grid.cols);
    std::swap(grid.sourceRows, grid.sourceCols);
    std::swap(grid.rowFactor, grid.colFactor);
    if (grid.ground) {
        std::swap(grid.ground->width, grid.ground->height);
    }
}

namespace {

// The clicks of the first view: its zoom and moves.
struct Framing {
    std::int64_t up = 0;
    std::int64_t down = 0;
    double dx = 0;
    double dy = 0;
    double dz = 0;
};

Framing framingOf(const FrameFit& placement) {
    Framing f;
    double target = largestZoom(placement);
    // The clicks' zoom and moves, a little off the sought ones: smaller until they fit.
    for (int round = 0; round < 40; ++round) {
        zoomClicks(target, f.up, f.down);
        const double zoom = zoomOf(f.up, f.down);
        placement.centre(zoom, f.dx, f.dy);
        f.dx = std::round(f.dx / clickMove) * clickMove;
        f.dy = std::round(f.dy / clickMove) * clickMove;
        f.dz = placement.depthMove(zoom);
        if (placement.bounds(zoom, f.dx, f.dy).within(keptMargin)) {
            break;
        }
        target *= 0.97;
    }
    return f;
}

}  // namespace

std::vector<ViewStep> firstViewSteps(const HeightGrid& grid) {
    if (grid.rows < 2 || grid.cols < 2) {
        return {};
    }
    // The boxes of blocks bound the surface, a little more than it takes; the vertices outermost
    // in the placement they give then place it close to the whole frame.
    const ModelPlace place(grid);
    std::vector<Point3> corners = sampleCorners(grid, place);
    if (corners.empty()) {
        return {};
    }
    const FrameProjection frame = observed();
    const FrameFit boxes(std::move(corners), frame);
    Framing f = framingOf(boxes);
    const std::vector<Point3> vertices = sampleVertices(grid, place);
    if (!vertices.empty()) {
        f = framingOf(
            FrameFit(boxes.outermostOf(vertices, outermost, zoomOf(f.up, f.down), f.dx, f.dy), frame));
    }
    std::vector<ViewStep> steps{{cmd::RotateObserverElevation, firstViewElevationClicks},
                                {cmd::Zoom, f.up},
                                {cmd::Zoom, -f.down},
                                {cmd::TranslationZ, static_cast<std::int64_t>(f.dz / clickMove)},
                                {cmd::TranslationX, static_cast<std::int64_t>(f.dx / clickMove)},
                                {cmd::TranslationY, static_cast<std::int64_t>(f.dy / clickMove)}};
    steps.erase(std::remove_if(steps.begin(), steps.end(), [](const ViewStep& s) { return s.clicks == 0; }),
                steps.end());
    return steps;
}

void clickFirstView(const std::vector<ViewStep>& steps, Scene& scene) {
    const std::int32_t chosen = scene.operation;
    scene.resetView();
    for (const ViewStep& step : steps) {
        scene.operation = step.command;
        scene.stepUnseen(step.clicks > 0 ? StepUp : StepDown, step.clicks > 0 ? step.clicks : -step.clicks);
    }
    scene.showUnseenSteps();
    scene.operation = chosen;
}

std::string stepOptions(const std::vector<ViewStep>& steps) {
    std::string text;
    for (const ViewStep& step : steps) {
        for (const OperationName& operation : operations) {
            if (operation.command == step.command) {
                text += (text.empty() ? "--step " : " --step ") + std::string(operation.menuText) + "=" +
                        std::to_string(step.clicks);
            }
        }
    }
    return text;
}

}  // namespace morvane::grid
