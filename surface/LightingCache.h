#pragma once

#include <cstdint>
#include <vector>

#include "geometry/Point3.h"
#include "surface/TriangleLighting.h"

namespace morvane {

// What lets a frame do each piece of a Surface's lighting once: one flag per triangle (row by row of
// the triangle grid), set where a corner moved since the triangle's normal was last solved, and the light the
// stored cosines were computed with. Every change to the triangles ends in one of its operations, and each of
// those gives the lighting a new generation, never held before by any Surface: a caller that took something
// of every triangle's lighting at a generation knows that it still holds while the generation is the same and
// isCurrent is true.
class LightingCache {
public:
    LightingCache();

    // A new triangle grid of count triangles: every one awaits its first solve.
    void trianglesMade(std::int64_t count);
    // No triangle grid any more.
    void trianglesReleased();
    // Vertices moved: every triangle awaits a new solve.
    void cornersMoved();
    // A pass brought every triangle's normal and light cosine up to date with this light.
    void madeCurrent(Point3 light);

    // True when every triangle holds the normal and light cosine of its corners and of this light.
    bool isCurrent(Point3 light) const;
    std::uint64_t generation() const { return current; }
    // False while there is no triangle grid.
    bool holdsTriangles() const { return !stale.empty(); }
    // What a pass with this light needs: whether the light differs from the stored cosines' one.
    TriangleLighting passWith(Point3 light) const;
    // The flags of triangle row r, of perRow triangles, for a pass to clear (the triangle brought
    // up to date).
    std::uint8_t* staleRow(std::int64_t r, std::int64_t perRow) { return stale.data() + r * perRow; }

private:
    std::vector<std::uint8_t> stale;
    Point3 cosineLight;
    bool cosinesCurrent = false;
    // False only while no flag of stale is set.
    bool someStale = true;
    std::uint64_t current = 0;
};

}  // namespace morvane
