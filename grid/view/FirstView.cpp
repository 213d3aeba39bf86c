#include "grid/view/FirstView.h"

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
        double largest = 0;
        double deepest = 0;
        for (const double h : grid.heights) {
            largest = std::max(largest, h);
            deepest = std::max(deepest, std::fabs(h));
        }
        k = largest > 0 ? size / largest : deepest > 0 ? size / deepest : 0;
        s = size / static_cast<double>(cols);
    }
    Point3 vertex(std::int64_t i, std::int64_t j, double h) const {
        return {static_cast<double>(2 * i - cols) * s, k * h, static_cast<double>(2 * j - rows) * s};
    }
};

// The corners of the boxes around blocks of the model's vertices: they bound every vertex.
std::vector<Point3> sampleCorners(const HeightGrid& grid) {
    const ModelPlace place(grid);
    const std::int64_t rows = grid.rows;
    const std::int64_t cols = grid.cols;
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
    return corners;
}

// The model's vertices, every one of a grid of up to vertexSample points, else on a stride that
// keeps about that many, the last row and column always among them.
std::vector<Point3> sampleVertices(const HeightGrid& grid) {
    const ModelPlace place(grid);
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
    explicit Placement(std::vector<Point3> points) : corners_(std::move(points)), frame_(observed()) {
        Point3 low = corners_.front();
        Point3 high = low;
        for (const Point3& p : corners_) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        middleX_ = (low.x + high.x) / 2;
        middleY_ = (low.y + high.y) / 2;
        middleZ_ = (low.z + high.z) / 2;
    }

    // The move towards the observer that brings the middle of the model's depth to the origin, where
    // the observer looks, in whole clicks.
    double depthMove(double zoom) const { return std::round(-zoom * middleZ_ / clickMove) * clickMove; }

    Bounds bounds(double zoom, double dx, double dy) const {
        Bounds b;
        const double dz = depthMove(zoom);
        for (const Point3& p : corners_) {
            const Point3 q{zoom * p.x + dx, zoom * p.y + dy, zoom * p.z + dz};
            // In front of the eye, and not too near it: the line from the eye meets the screen plane
            // at most four times as far away as the point.
            const double t = frame_.num / (dot(frame_.screenPoint, q) - frame_.dotSE);
            if (!(t > 0 && t <= 4)) {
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

    // The moves that centre the model at this zoom: first its box's middle onto the origin, where
    // the observer looks, then a few steps of Newton's rule on the bounds' centre, each move's
    // effect measured on the frame.
    void centre(double zoom, double& dx, double& dy) const {
        dx = -zoom * middleX_;
        dy = -zoom * middleY_;
        for (int round = 0; round < 8; ++round) {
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

    // Of the points, those outermost in this placement on each side of the frame.
    std::vector<Point3> outermostOf(const std::vector<Point3>& points, double zoom, double dx,
                                    double dy) const {
        std::vector<Point3> window;
        for (const Point3& p : points) {
            window.push_back(
                frame_.project({zoom * p.x + dx, zoom * p.y + dy, zoom * p.z + depthMove(zoom)}));
        }
        std::vector<std::size_t> order(points.size());
        std::vector<std::uint8_t> taken(points.size());
        const std::size_t count = std::min(outermost, points.size());
        const auto take = [&](auto before) {
            for (std::size_t k = 0; k < order.size(); ++k) {
                order[k] = k;
            }
            std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count - 1),
                             order.end(),
                             [&](std::size_t a, std::size_t b) { return before(window[a], window[b]); });
            for (std::size_t k = 0; k < count; ++k) {
                taken[order[k]] = 1;
            }
        };
        take([](const Point3& a, const Point3& b) { return a.x < b.x; });
        take([](const Point3& a, const Point3& b) { return a.x > b.x; });
        take([](const Point3& a, const Point3& b) { return a.y < b.y; });
        take([](const Point3& a, const Point3& b) { return a.y > b.y; });
        std::vector<Point3> kept;
        for (std::size_t k = 0; k < points.size(); ++k) {
            if (taken[k]) {
                kept.push_back(points[k]);
            }
        }
        return kept;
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
    double middleX_ = 0;
    double middleY_ = 0;
    double middleZ_ = 0;
};

// The largest zoom at which the centred model fits the sought margin, by bisection of its logarithm.
double largestZoom(const Placement& placement) {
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
    std::vector<Point3> corners = sampleCorners(grid);
    if (corners.empty()) {
        return {};
    }
    const Placement boxes(std::move(corners));
    Framing f = framingOf(boxes);
    const std::vector<Point3> vertices = sampleVertices(grid);
    if (!vertices.empty()) {
        f = framingOf(Placement(boxes.outermostOf(vertices, zoomOf(f.up, f.down), f.dx, f.dy)));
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
        for (std::int64_t k = 0; k < (step.clicks > 0 ? step.clicks : -step.clicks); ++k) {
            scene.stepUnseen(step.clicks > 0 ? StepUp : StepDown);
        }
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
