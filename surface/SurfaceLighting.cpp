#include <cmath>

#include "matrix/Solver.h"
#include "surface/Surface.h"

namespace morvane {

Triangle Surface::getTriangle(int row, int col) {
    // The caller keeps row and col inside the triangle grid.
    Triangle& stored = triangles[row][col];
    stored.normal = planeNormal(stored);
    stored.lightCos = cosAngle(stored);
    return stored;
}

Point3 Surface::planeNormal(Triangle t) const {
    // The n with n.p = 1 for every corner: perpendicular to the plane, pointing away from the origin.
    Solver solver;
    Mat m = solver.createMat();
    const Point3* corners[3] = {&t.p0, &t.p1, &t.p2};
    for (int r = 0; r < 3; ++r) {
        m[r][0] = corners[r]->x;
        m[r][1] = corners[r]->y;
        m[r][2] = corners[r]->z;
        m[r][3] = 1.0;
    }
    solver.forwardElim(m);
    solver.backSubst(m);
    Point3 n;
    solver.getSolution(m, n);
    solver.freeMat(m);
    return n;
}

double Surface::cosAngle(Triangle t) const {
    const Point3 n = t.normal;
    const Point3 l = light;
    // pow(v, 2) of the definition, rounded once (see square).
    const double lightLength = std::sqrt((square(l.x) + square(l.y)) + square(l.z));
    const double normalLength = std::sqrt((square(n.x) + square(n.y)) + square(n.z));
    const double d = dot(n, l);
    return d / (normalLength * lightLength);
}

}  // namespace morvane
