#include <algorithm>

#include "geometry/Rotation.h"
#include "parallel/Workers.h"
#include "surface/Surface.h"

namespace morvane {

template <class F>
void Surface::moveVerticesOnly(F change) {
    if (!vertices) {
        return;
    }
    // Every vertex changes by itself, so the rows go to several cores.
    Workers::shared().forRange(rows, Workers::rowsPerPiece(cols), [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
            for (int j = 0; j < cols; ++j) {
                change(vertices[i][j]);
            }
        }
    });
}

template <class F>
void Surface::moveVertices(RowVisitor eachRow, F change) {
    if (!vertices) {
        return;
    }
    moveVerticesOnly(change);
    buildLitTriangles(eachRow);
}

void Surface::zoomVertices(double factor) {
    moveVerticesOnly([factor](Point3& p) {
        p.x = factor * p.x;
        p.y = factor * p.y;
        p.z = factor * p.z;
    });
}

void Surface::translateVertices(int axis, double distance) {
    if (axis == 0) {
        moveVerticesOnly([distance](Point3& p) { p.x = p.x + distance; });
    } else if (axis == 1) {
        moveVerticesOnly([distance](Point3& p) { p.y = p.y + distance; });
    } else {
        moveVerticesOnly([distance](Point3& p) { p.z = p.z + distance; });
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
