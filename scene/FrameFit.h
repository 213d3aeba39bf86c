#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/Point3.h"
#include "scene/FrameProjection.h"

namespace morvane {

// The window's bounds of points zoomed about the origin and moved, or not `inFront` when a point
// lies before the screen plane.
struct FrameBounds {
    bool inFront = true;
    double left = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();

    // Both sets of points' bounds, this one's first of equal extremes kept.
    void join(const FrameBounds& other);
    double centreX() const { return (left + right) / 2; }
    double centreY() const { return (top + bottom) / 2; }
    // In front, and inside the view less the margin (a fraction of its width) on every side.
    bool within(double margin) const;
};

// Model points as one frame projects them, zoomed about the origin and moved by whole clicks: where
// they lie in the view, the moves that centre them and the zoom they fit at. The points' bounds are
// taken on the cores, each piece of points its own, joined in the pieces' order: the same bounds as
// one pass over them finds, on any number of threads.
class FrameFit {
public:
    // A click's move, as the Scene steps it.
    static constexpr double clickMove = 100;

    FrameFit(std::vector<Point3> points, const FrameProjection& frame);

    // The move towards the observer that brings the middle of the points' depth to the origin,
    // where the observer looks, in whole clicks.
    double depthMove(double zoom) const;
    // The bounds at this zoom after the moves across and up (and depthMove in depth).
    FrameBounds bounds(double zoom, double dx, double dy) const;
    // The moves that centre the points at this zoom: first their box's middle onto the origin, then
    // a few steps of Newton's rule on the bounds' centre, each move's effect measured on the frame.
    void centre(double zoom, double& dx, double& dy) const;
    // Whether the centred points fit the margin at this zoom.
    bool fits(double zoom, double margin) const;
    // Of the points given, at most `count` outermost on each side of the frame in this placement.
    std::vector<Point3> outermostOf(const std::vector<Point3>& points, std::size_t count, double zoom,
                                    double dx, double dy) const;

private:
    struct Move {
        double dx = 0;
        double dy = 0;
    };

    template <std::size_t n>
    std::array<FrameBounds, n> boundsAfter(double zoom, const std::array<Move, n>& moves) const;
    FrameBounds boundsOf(std::int64_t begin, std::int64_t end, double zoom, Move move) const;

    std::vector<Point3> points_;
    FrameProjection frame_;
    double middleX_ = 0;
    double middleY_ = 0;
    double middleZ_ = 0;
};

}  // namespace morvane
