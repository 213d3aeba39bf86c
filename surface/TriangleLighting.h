#pragma once

#include <cmath>
#include <cstdint>

#include "geometry/Point3.h"
#include "matrix/StackSolve.h"
#include "surface/Facet.h"

namespace morvane {

// What a pass over the triangle grid needs to bring each triangle's normal and light cosine to what
// getTriangle would store: the light, its length (which belongs to the pass, not to the triangle),
// and whether the light differs from the one the stored cosines were computed with (the Surface's
// LightingCache tells).
struct TriangleLighting {
    Point3 light;
    double lightLength = 0;
    bool lightChanged = true;

    TriangleLighting(Point3 l, bool changed) : light(l), lightLength(length(l)), lightChanged(changed) {}

    static double length(Point3 v) {
        // pow(v, 2) of the definition, rounded once (see square).
        return std::sqrt((square(v.x) + square(v.y)) + square(v.z));
    }

    // cosAngle's formula with the light's length computed once.
    static double cosine(Point3 n, Point3 l, double lightLength) {
        const double normalLength = length(n);
        const double d = dot(n, l);
        return d / (normalLength * lightLength);
    }

    // A triangle of corners p0, p1, p2 marked stale (a corner moved since its last solve) has its
    // normal solved again; its cosine is computed again where the normal or the light changed. In two steps,
    // each to be taken for a whole row before the next: the cosine's square root and division wait on the
    // solve, and with a row of solves in between they no longer hold up the next triangle's.
    [[gnu::always_inline]] void solveIfStale(Facet& f, const Point3& p0, const Point3& p1, const Point3& p2,
                                             std::uint8_t stale) const {
        if (stale != 0) {
            // planeNormal's system, solved on the stack in the Solver's order of operations.
            double m[3][4] = {{p0.x, p0.y, p0.z, 1.0}, {p1.x, p1.y, p1.z, 1.0}, {p2.x, p2.y, p2.z, 1.0}};
            f.normal = solveOnStack(m);
        }
    }
    // Then, once the row's normals are solved, its cosines; the row is then no longer stale.
    void updateCosines(Facet* row, std::uint8_t* stale, std::int64_t count) const {
        for (std::int64_t c = 0; c < count; ++c) {
            if (stale[c] != 0 || lightChanged) {
                row[c].lightCos = cosine(row[c].normal, light, lightLength);
                stale[c] = 0;
            }
        }
    }
};

}  // namespace morvane
