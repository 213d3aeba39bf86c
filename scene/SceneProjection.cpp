#include "geometry/Spherical.h"
#include "scene/Scene.h"

namespace morvane {

Point3 Scene::projectPoint(Point3 p) const {
    const Point3 e = observer;
    const Point3 s = screenPoint;
    // Where the line from the eye through p meets the screen plane dot(S, Q) = dot(S, S).
    const double num = Surface::dot(s, s) - Surface::dot(s, e);
    const double den = Surface::dot(s, p) - Surface::dot(s, e);
    const double t = num / den;
    const Point3 x{t * p.x + (1 - t) * e.x, t * p.y + (1 - t) * e.y, t * p.z + (1 - t) * e.z};

    // Turn the observer's direction onto +z: shift azimuth and elevation by the observer's.
    const Point3 sx = toSpherical(x);
    const Point3 se = toSpherical(e);
    const Point3 turned{sx.x, (sx.y + 1.5707963267948966) - se.y, sx.z - se.z};
    const Point3 c = toCartesian(turned);

    // Both offsets are half the view width, in integer division.
    const std::int32_t h = viewWidth / 2;
    return Point3{static_cast<double>(h) + c.x, static_cast<double>(h) - c.y, c.z};
}

Triangle Scene::projectTriangle(Triangle t) const {
    Triangle q;
    q.p0 = projectPoint(t.p0);
    q.p1 = projectPoint(t.p1);
    q.p2 = projectPoint(t.p2);
    return q;
}

Point3 Scene::toSpherical(Point3 p) {
    return morvane::toSpherical(p);
}

Point3 Scene::toCartesian(Point3 s) {
    return morvane::toCartesian(s);
}

}  // namespace morvane
