#include <algorithm>
#include <cmath>
#include <cstring>

#include "matrix/Solver.h"
#include "parallel/Workers.h"
#include "surface/Surface.h"
#include "surface/TriangleLighting.h"

namespace morvane {

Triangle Surface::getTriangle(int row, int col) {
    // The caller keeps row and col inside the triangle grid.
    Triangle t = triangleGrid()[row][col];
    t.normal = planeNormal(t);
    t.lightCos = cosAngle(t);
    Facet& stored = facets[row][col];
    stored.normal = t.normal;
    stored.lightCos = t.lightCos;
    return t;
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
        // Corners (0,0,2), (1,0,2), (0,1,2) give n = (0,0,0.5): its length is 1 over the plane's
        // distance from the origin, so cosine divides by it.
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
    return TriangleLighting::cosine(t.normal, light, TriangleLighting::length(light));
}

bool Surface::lightingCurrent() const {
    return facets && lightingCache.isCurrent(light);
}

void Surface::updateLighting(RowVisitor eachRow) {
    buildLitTriangles(eachRow);
}

}  // namespace morvane
