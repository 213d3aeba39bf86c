#include "grid/FirstView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/Rotation.h"
#include "parallel/Workers.h"
#include "scene/Commands.h"
#include "scene/FrameProjection.h"
#include "scene/Scene.h"

namespace morvane::grid {

namespace {

// A click's turn, zoom factors and move, as the Scene steps them.
constexpr double clickTurn = 0.08726646259971647;
constexpr double zoomUp = 1.1;
constexpr double zoomDown = 0.9;
constexpr double clickMove = 100;
// The frame's margin on every side, as a fraction of its width: the largest zoom is sought with the
// wider one, and the clicks' placement, a little off the sought one, must keep the narrower.
constexpr double soughtMargin = 0.03;
constexpr double keptMargin = 0.02;
// The model is sampled in at most this many blocks a side: the corners of each block's box bound
// every vertex in it, so the bounds found hold the whole surface.
constexpr std::int64_t blocksPerSide = 16;

// The corners of the boxes around blocks of the model's vertices, placed as Surface::build places
// them at the view's size.
std::vector<Point3> sampleCorners(const HeightGrid& grid) {
    const std::int64_t rows = grid.rows;
    const std::int64_t cols = grid.cols;
    const double size = Scene::viewSize * 1.6;
    double largest = 0;
    double deepest = 0;
    for (const double h : grid.heights) {
        largest = std::max(largest, h);
        deepest = std::max(deepest, std::fabs(h));
    }
    const double k = largest > 0 ? size / largest : deepest > 0 ? size / deepest : 0;
    const double s = size / static_cast<double>(cols);
    const std::int64_t rowStep = std::max<std::int64_t>(1, (rows - 1 + blocksPerSide - 1) / blocksPerSide);
    const std::int64_t colStep = std::max<std::int64_t>(1, (cols - 1 + blocksPerSide - 1) / blocksPerSide);
    std::vector<Point3> corners;
    for (std::int64_t i0 = 0; i0 + 1 < rows; i0 += rowStep) {
        const std::int64_t i1 = std::min(rows - 1, i0 + rowStep);
        for (std::int64_t j0 = 0; j0 + 1 < cols; j0 += colStep) {
            const std::int64_t j1 = std::min(cols - 1, j0 + colStep);
            double low = std::numeric_limits<double>::infinity();
            double high = -low;
            for (std::int64_t i = i0; i <= i1; ++i) {
                for (std::int64_t j = j0; j <= j1; ++j) {
                    low = std::min(low, grid.at(i, j));
                    high = std::max(high, grid.at(i, j));
                }
            }
            for (const std::int64_t i : {i0, i1}) {
                for (const std::int64_t j : {j0, j1}) {
                    for (const double h : {low, high}) {
                        corners.push_back({static_cast<double>(2 * i - cols) * s, k * h,
                                           static_cast<double>(2 * j - rows) * s});
                    }
                }
            }
        }
    }
    return corners;
}

// The window's bounds of the sampled model zoomed by `zoom` about the origin and moved by (dx, dy,
// 0), or not `inFront` when a point lies before the screen plane.
struct Bounds {
    bool inFront = true;
    double left = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
    double centreX() const { return (left + right) / 2; }
    double centreY() const { return (top + bottom) / 2; }
    bool within(double margin) const {
        const double low = margin * Scene::viewSize;
        const double high = (1 - margin) * Scene::viewSize;
        return inFront && left >= low && right <= high && top >= low && bottom <= high;
    }
};

class Placement {
public:
    explicit Placement(const HeightGrid& grid) : corners_(sampleCorners(grid)), frame_(observed()) {}

    Bounds bounds(double zoom, double dx, double dy) const {
        Bounds b;
        for (const Point3& p : corners_) {
            const Point3 q{zoom * p.x + dx, zoom * p.y + dy, zoom * p.z};
            // Beyond the screen plane: the line from the eye meets it between the two.
            const double t = frame_.num / (dot(frame_.screenPoint, q) - frame_.dotSE);
            if (!(t > 0 && t <= 1)) {
                b.inFront = false;
                return b;
            }
            const Point3 w = frame_.project(q);
            b.left = std::min(b.left, w.x);
            b.right = std::max(b.right, w.x);
            b.top = std::min(b.top, w.y);
            b.bottom = std::max(b.bottom, w.y);
        }
        return b;
    }

    // The moves that centre the model at this zoom, found by a few steps of Newton's rule on the
    // bounds' centre, each move's effect measured on the frame.
    void centre(double zoom, double& dx, double& dy) const {
        dx = 0;
        dy = 0;
        for (int round = 0; round < 4; ++round) {
            const Bounds here = bounds(zoom, dx, dy);
            const Bounds across = bounds(zoom, dx + clickMove, dy);
            const Bounds up = bounds(zoom, dx, dy + clickMove);
            if (!here.inFront || !across.inFront || !up.inFront) {
                return;
            }
            const double perX = (across.centreX() - here.centreX()) / clickMove;
            const double perY = (up.centreY() - here.centreY()) / clickMove;
            const double half = Scene::viewSize / 2.0;
            if (perX != 0 && std::isfinite(perX)) {
                dx -= (here.centreX() - half) / perX;
            }
            if (perY != 0 && std::isfinite(perY)) {
                dy -= (here.centreY() - half) / perY;
            }
        }
    }

    bool fits(double zoom, double margin) const {
        double dx = 0;
        double dy = 0;
        centre(zoom, dx, dy);
        return bounds(zoom, dx, dy).within(margin);
    }

private:
    static FrameProjection observed() {
        Scene view;
        for (std::int64_t k = 0; k < firstViewElevationClicks; ++k) {
            rotateElevation(clickTurn, view.screenPoint);
            rotateElevation(clickTurn, view.observer);
        }
        return FrameProjection(view.observer, view.screenPoint, view.viewWidth);
    }

    std::vector<Point3> corners_;
    FrameProjection frame_;
};

// The largest zoom at which the centred model fits the sought margin, by bisection of its logarithm.
double largestZoom(const Placement& placement) {
    double low = std::log(1e-6);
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
// those within 1 % of it the fewest clicks.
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
        if (logProduct >= best + std::log(0.99) && u + d < fewest) {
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
};

Framing framingOf(const Placement& placement) {
    Framing f;
    double target = largestZoom(placement);
    // The clicks' zoom and moves, a little off the sought ones: smaller until they fit.
    for (int round = 0; round < 40; ++round) {
        zoomClicks(target, f.up, f.down);
        const double zoom = zoomOf(f.up, f.down);
        placement.centre(zoom, f.dx, f.dy);
        f.dx = std::round(f.dx / clickMove) * clickMove;
        f.dy = std::round(f.dy / clickMove) * clickMove;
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
    const Framing f = framingOf(Placement(grid));
    std::vector<ViewStep> steps{{cmd::RotateObserverElevation, firstViewElevationClicks},
                                {cmd::Zoom, f.up},
                                {cmd::Zoom, -f.down},
                                {cmd::TranslationX, static_cast<std::int64_t>(f.dx / clickMove)},
                                {cmd::TranslationY, static_cast<std::int64_t>(f.dy / clickMove)}};
    steps.erase(std::remove_if(steps.begin(), steps.end(), [](const ViewStep& s) { return s.clicks == 0; }),
                steps.end());
    return steps;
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
