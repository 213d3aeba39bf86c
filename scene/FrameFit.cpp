/*
 * Places a set of model points in the view at a given zoom, finds the moves that centre them
 * there, and tells whether they then stay inside a margin. The constructor fixes the points, the
 * frame and the middle of the points' box, and the const methods work from these. A fit test
 * centres the points first and then measures them once more. Both steps measure through one
 * routine, which splits the points into pieces for the shared workers and joins the pieces'
 * bounds.
 */
#include "scene/FrameFit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "parallel/Workers.h"
#include "scene/Scene.h"

namespace morvane {

// A default FrameBounds is neutral here: its infinities lose to every finite extreme and its
// inFront is true. Once either side is not in front, the result stays so.
void FrameBounds::join(const FrameBounds& other) {
    inFront = inFront && other.inFront;
    left = std::min(left, other.left);
    right = std::max(right, other.right);
    top = std::min(top, other.top);
    bottom = std::max(bottom, other.bottom);
}

bool FrameBounds::within(double margin) const {
    // With the view of 750 and a margin of 0.1, the bounds must lie from 75 to 675.
    const double low = margin * Scene::viewSize;
    const double high = (1 - margin) * Scene::viewSize;
    return inFront && left >= low && right <= high && top >= low && bottom <= high;
}

FrameFit::FrameFit(std::vector<Point3> points, const FrameProjection& frame)
    : points_(std::move(points)), frame_(frame) {
    // Needs at least one point, as front() of an empty vector is undefined. The parameter has been
    // moved from by now, so only points_ may be read.
    Point3 low = points_.front();
    Point3 high = low;
    for (const Point3& p : points_) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    middleX_ = (low.x + high.x) / 2;
    middleY_ = (low.y + high.y) / 2;
    middleZ_ = (low.z + high.z) / 2;
}

double FrameFit::depthMove(double zoom) const {
    // For example, zoom 2 and a middle depth of 130 give -2.6 clicks, rounded to -3, so the move
    // is -300.
    return std::round(-zoom * middleZ_ / clickMove) * clickMove;
}

FrameBounds FrameFit::bounds(double zoom, double dx, double dy) const {
    return boundsAfter<1>(zoom, {{{dx, dy}}})[0];
}

void FrameFit::centre(double zoom, double& dx, double& dy) const {
    // The values passed in are overwritten, so the caller's dx and dy need no starting guess.
    dx = -zoom * middleX_;
    dy = -zoom * middleY_;
    for (int round = 0; round < 8; ++round) {
        // The three placements in one pass over the points.
        const auto [here, across, up] =
            boundsAfter<3>(zoom, {{{dx, dy}, {dx + clickMove, dy}, {dx, dy + clickMove}}});
        // Bounds that are not in front are incomplete and give no usable slope, so the moves
        // reached so far stand.
        if (!here.inFront || !across.inFront || !up.inFront) {
            return;
        }
        // Window distance per unit of move. If a click takes the centre from 300 to 350, perX is
        // 0.5, and reaching 375 adds 150 to dx.
        const double perX = (across.centreX() - here.centreX()) / clickMove;
        const double perY = (up.centreY() - here.centreY()) / clickMove;
        const double half = Scene::viewSize / 2.0;
        // A zero or non-finite slope would turn dx into infinity or NaN, so that direction is left
        // alone for the round.
        if (perX != 0 && std::isfinite(perX)) {
            dx -= (here.centreX() - half) / perX;
        }
        if (perY != 0 && std::isfinite(perY)) {
            dy -= (here.centreY() - half) / perY;
        }
    }
}

bool FrameFit::fits(double zoom, double margin) const {
    double dx = 0;
    double dy = 0;
    centre(zoom, dx, dy);
    // Measured afresh, because centre may change the moves after its last measurement.
    return bounds(zoom, dx, dy).within(margin);
}

std::vector<Point3> FrameFit::outermostOf(const std::vector<Point3>& points, std::size_t count, double zoom,
                                          double dx, double dy) const {
    std::vector<Point3> window(points.size());
    const double dz = depthMove(zoom);
    Workers::shared().forRange(
        static_cast<std::int64_t>(points.size()), 4096, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t k = begin; k < end; ++k) {
                const Point3& p = points[static_cast<std::size_t>(k)];
                window[static_cast<std::size_t>(k)] =
                    frame_.project({zoom * p.x + dx, zoom * p.y + dy, zoom * p.z + dz});
            }
        });
    std::vector<std::size_t> order(points.size());
    std::vector<std::uint8_t> taken(points.size());
    count = std::min(count, points.size());
    const auto take = [&](auto before) {
        // Refilled each time because nth_element leaves the indices permuted.
        for (std::size_t k = 0; k < order.size(); ++k) {
            order[k] = k;
        }
        // Puts the count foremost indices first, in no particular order, without a full sort.
        // Position count - 1 must exist, so both count and the number of points must be at least
        // 1.
        std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count - 1), order.end(),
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
    // A point taken for several sides is kept once, and the given order is preserved.
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (taken[k]) {
            kept.push_back(points[k]);
        }
    }
    return kept;
}

// The bounds after each of the moves, each piece of points taking all of them.
template <std::size_t n>
std::array<FrameBounds, n> FrameFit::boundsAfter(double zoom, const std::array<Move, n>& moves) const {
    constexpr std::int64_t grain = 64;
    const auto count = static_cast<std::int64_t>(points_.size());
    // Rounded up: 130 points make 3 pieces, starting at 0, 64 and 128. Each piece finds its slot
    // from its begin, so no two pieces may start within the same 64 points.
    std::vector<std::array<FrameBounds, n>> parts(static_cast<std::size_t>((count + grain - 1) / grain));
    Workers::shared().forRange(count, grain, [&](std::int64_t begin, std::int64_t end) {
        std::array<FrameBounds, n>& part = parts[static_cast<std::size_t>(begin / grain)];
        for (std::size_t m = 0; m < n; ++m) {
            part[m] = boundsOf(begin, end, zoom, moves[m]);
        }
    });
    std::array<FrameBounds, n> all;
    for (const std::array<FrameBounds, n>& part : parts) {
        for (std::size_t m = 0; m < n; ++m) {
            all[m].join(part[m]);
        }
    }
    return all;
}

FrameBounds FrameFit::boundsOf(std::int64_t begin, std::int64_t end, double zoom, Move move) const {
    FrameBounds b;
    const double dz = depthMove(zoom);
    for (std::int64_t k = begin; k < end; ++k) {
        const Point3& p = points_[static_cast<std::size_t>(k)];
        const Point3 q{zoom * p.x + move.dx, zoom * p.y + move.dy, zoom * p.z + dz};
        // In front of the eye, and not too near it: the line from the eye meets the screen plane at
        // most four times as far away as the point.
        const double t = frame_.num / (dot(frame_.screenPoint, q) - frame_.dotSE);
        // Written as a negation so that NaN is rejected too. In the Scene's default view, with the
        // eye at z 4200 and the screen plane at 3450, a point at z 4000 gives t = 3.75 and passes,
        // while 4100 gives 7.5 and fails.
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

}  // namespace morvane
