/*
 * Tracks whether the triangles' normals and cosines still match their corners and the light,
 * giving every recorded change a fresh generation number.
 */
#include "surface/LightingCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace morvane {

namespace {
// The same value never comes twice in a run, whichever Surface asks, and 0 never comes.
std::uint64_t nextGeneration() {
    // Atomic, so that threads asking at once get different numbers; the first is 1.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

bool sameBits(const Point3& a, const Point3& b) {
    return std::memcmp(&a, &b, sizeof(Point3)) == 0;
}
}  // namespace

LightingCache::LightingCache() : current(nextGeneration()) {}

void LightingCache::trianglesMade(std::int64_t count) {
    stale.assign(static_cast<std::size_t>(count), 1);
    cosinesCurrent = false;
    someStale = true;
    current = nextGeneration();
}

void LightingCache::trianglesReleased() {
    stale = {};
    cosinesCurrent = false;
    someStale = true;
    current = nextGeneration();
}

// The cosines' light is kept, so passWith still reports only whether the light differs.
void LightingCache::cornersMoved() {
    std::fill(stale.begin(), stale.end(), std::uint8_t{1});
    someStale = true;
    current = nextGeneration();
}

// Clears no flags itself: the pass must have cleared every one through staleRow first.
void LightingCache::madeCurrent(Point3 light) {
    cosineLight = light;
    cosinesCurrent = true;
    someStale = false;
    current = nextGeneration();
}

// An empty grid is never current.
bool LightingCache::isCurrent(Point3 light) const {
    return !stale.empty() && !someStale && cosinesCurrent && sameBits(light, cosineLight);
}

TriangleLighting LightingCache::passWith(Point3 light) const {
    return TriangleLighting(light, !cosinesCurrent || !sameBits(light, cosineLight));
}

}  // namespace morvane
