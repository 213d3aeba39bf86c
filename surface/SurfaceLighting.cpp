#include <algorithm>
#include <cmath>
#include <cstring>

#include "matrix/Solver.h"
#include "matrix/StackSolve.h"
#include "parallel/Workers.h"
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

namespace {
double length(Point3 v) {
    // pow(v, 2) of the definition, rounded once (see square).
    return std::sqrt((square(v.x) + square(v.y)) + square(v.z));
}

// cosAngle's formula with the light's length, which belongs to the frame, computed once.
double cosine(Point3 n, Point3 l, double lightLength) {
    const double normalLength = length(n);
    const double d = Surface::dot(n, l);
    return d / (normalLength * lightLength);
}
}  // namespace

double Surface::cosAngle(Triangle t) const {
    return cosine(t.normal, light, length(light));
}

void Surface::updateLighting() {
    updateLighting(nullptr, nullptr);
}

void Surface::updateLighting(RowVisit eachRow, void* context) {
    if (!triangles || normalStale.empty()) {
        return;
    }
    const std::int64_t perRow = triangleCols();
    const Point3 l = light;
    const bool lightChanged = !cosinesCurrent || std::memcmp(&l, &cosineLight, sizeof(Point3)) != 0;
    const double lightLength = length(l);
    // About 16384 triangles a piece: small grids stay on one core.
    Workers::shared().forRange(triangleRows(), std::max<std::int64_t>(1, 16384 / perRow),
                               [&](std::int64_t begin, std::int64_t end) {
                                   for (std::int64_t r = begin; r < end; ++r) {
                                       Triangle* row = triangles[r].get();
                                       std::uint8_t* stale = normalStale.data() + r * perRow;
                                       for (std::int64_t c = 0; c < perRow; ++c) {
                                           Triangle& t = row[c];
                                           if (stale[c] != 0) {
                                               // planeNormal's system, solved on the stack in the Solver's
                                               // order of operations.
                                               double m[3][4] = {{t.p0.x, t.p0.y, t.p0.z, 1.0},
                                                                 {t.p1.x, t.p1.y, t.p1.z, 1.0},
                                                                 {t.p2.x, t.p2.y, t.p2.z, 1.0}};
                                               t.normal = solveOnStack(m);
                                               t.lightCos = cosine(t.normal, l, lightLength);
                                               stale[c] = 0;
                                           } else if (lightChanged) {
                                               t.lightCos = cosine(t.normal, l, lightLength);
                                           }
                                       }
                                       if (eachRow != nullptr) {
                                           eachRow(context, r, row);
                                       }
                                   }
                               });
    cosineLight = l;
    cosinesCurrent = true;
}

}  // namespace morvane
