#include <cmath>

#include "surface/Surface.h"

namespace morvane {

namespace {
// Both new components come from the old values.
void azimuth(double a, Point3& p) {
    const double x = std::cos(a) * p.x + std::sin(a) * p.z;
    const double z = -std::sin(a) * p.x + std::cos(a) * p.z;
    p.x = x;
    p.z = z;
}

void elevation(double a, Point3& p) {
    const double y = std::cos(a) * p.y + std::sin(a) * p.z;
    const double z = -std::sin(a) * p.y + std::cos(a) * p.z;
    p.y = y;
    p.z = z;
}

template <class F>
void eachVertex(Surface& s, F change) {
    if (!s.vertices) {
        return;
    }
    for (int i = 0; i < s.rows; ++i) {
        for (int j = 0; j < s.cols; ++j) {
            change(s.vertices[i][j]);
        }
    }
    s.buildTriangles();
}
}  // namespace

void Surface::zoom(double factor) {
    eachVertex(*this, [factor](Point3& p) {
        p.x = factor * p.x;
        p.y = factor * p.y;
        p.z = factor * p.z;
    });
}

void Surface::translateX(double distance) {
    eachVertex(*this, [distance](Point3& p) { p.x = p.x + distance; });
}

void Surface::translateY(double distance) {
    eachVertex(*this, [distance](Point3& p) { p.y = p.y + distance; });
}

void Surface::translateZ(double distance) {
    eachVertex(*this, [distance](Point3& p) { p.z = p.z + distance; });
}

void Surface::rotateObserverAzimuth(double angle, Point3& screenPoint, Point3& observer) {
    azimuth(angle, screenPoint);
    azimuth(angle, observer);
    buildTriangles();
}

void Surface::rotateObserverElevation(double angle, Point3& screenPoint, Point3& observer) {
    elevation(angle, screenPoint);
    elevation(angle, observer);
    buildTriangles();
}

void Surface::rotateLightAzimuth(double angle) {
    azimuth(angle, light);
}

void Surface::rotateLightElevation(double angle) {
    elevation(angle, light);
}

}  // namespace morvane
