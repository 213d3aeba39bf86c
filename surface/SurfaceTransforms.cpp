#include <algorithm>
#include <atomic>
#include <cstring>

#include "geometry/Rotation.h"
#include "parallel/Workers.h"
#include "surface/Surface.h"

namespace morvane {

template <class F>
void Surface::moveVerticesOnly(F change) {
    if (!vertices) {
        return;
    }
    // Every vertex changes by itself, so the rows go to several cores. The triangles are the
    // vertices' own, so a vertex that moves, even to a value of other bits alone (+0 for -0),
    // makes every triangle await a new solve; a change that moves none leaves them as they are.
    std::atomic<bool> moved = false;
    Workers::shared().forRange(rows, Workers::rowsPerPiece(cols), [&](std::int64_t begin, std::int64_t end) {
        bool movedHere = false;
        for (std::int64_t i = begin; i < end; ++i) {
            Point3* row = vertices[i].get();
            for (int j = 0; j < cols; ++j) {
                const Point3 before = row[j];
                change(row[j]);
                movedHere = movedHere || std::memcmp(&before, &row[j], sizeof(Point3)) != 0;
            }
        }
        if (movedHere) {
            moved = true;
        }
    });
    if (moved) {
        lightingCache.cornersMoved();
    }
}

template <class F>
void Surface::moveVertices(RowVisitor eachRow, F change) {
    if (!vertices) {
        return;
    }
    moveVerticesOnly(change);
    buildLitTriangles(eachRow);
}

void Surface::zoomVertices(double factor, std::int64_t times) {
    // A vertex that one of the run's clicks moves ends elsewhere: each click takes it further the
    // same way, or leaves it.
    moveVerticesOnly([factor, times](Point3& p) {
        for (std::int64_t k = 0; k < times; ++k) {
            p.x = factor * p.x;
            p.y = factor * p.y;
            p.z = factor * p.z;
        }
    });
}

void Surface::translateVertices(int axis, double distance, std::int64_t times) {
    const auto along = [distance, times](double& v) {
        for (std::int64_t k = 0; k < times; ++k) {
            v = v + distance;
        }
    };
    if (axis == 0) {
        moveVerticesOnly([along](Point3& p) { along(p.x); });
    } else if (axis == 1) {
        moveVerticesOnly([along](Point3& p) { along(p.y); });
    } else {
        moveVerticesOnly([along](Point3& p) { along(p.z); });
    }
}

void Surface::refreshTriangles(RowVisitor eachRow) {
    buildLitTriangles(eachRow);
}

void Surface::zoom(double factor, RowVisitor eachRow) {
    moveVertices(eachRow, [factor](Point3& p) {
        p.x = factor * p.x;
        p.y = factor * p.y;
        p.z = factor * p.z;
    });
}

void Surface::translateX(double distance, RowVisitor eachRow) {
    moveVertices(eachRow, [distance](Point3& p) { p.x = p.x + distance; });
}

void Surface::translateY(double distance, RowVisitor eachRow) {
    moveVertices(eachRow, [distance](Point3& p) { p.y = p.y + distance; });
}

void Surface::translateZ(double distance, RowVisitor eachRow) {
    moveVertices(eachRow, [distance](Point3& p) { p.z = p.z + distance; });
}

// A turn of exactly 0 (every click beyond the +-45 degree limit) skips refilling the triangles: an
// observer turn moves no vertex, so the copy would change nothing, and on a large grid it is the
// whole cost of such a click. The two points are still turned: by 0 that is not always the identity
// (cos 0 * -0.0 + sin 0 * z gives +0.0), and they keep exactly the values the turn gives.
void Surface::rotateObserverAzimuth(double angle, Point3& screenPoint, Point3& observer, RowVisitor eachRow) {
    rotateAzimuth(angle, screenPoint);
    rotateAzimuth(angle, observer);
    if (angle != 0) {
        buildLitTriangles(eachRow);
    }
}

void Surface::rotateObserverElevation(double angle, Point3& screenPoint, Point3& observer,
                                      RowVisitor eachRow) {
    rotateElevation(angle, screenPoint);
    rotateElevation(angle, observer);
    if (angle != 0) {
        buildLitTriangles(eachRow);
    }
}

void Surface::rotateLightAzimuth(double angle) {
    rotateAzimuth(angle, light);
}

void Surface::rotateLightElevation(double angle) {
    rotateElevation(angle, light);
}

}  // namespace morvane
