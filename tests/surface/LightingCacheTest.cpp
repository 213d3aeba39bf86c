#include "surface/LightingCache.h"

#include <gtest/gtest.h>

#include <set>

namespace morvane {
namespace {

// Each operation of the cache against what a pass and a frame then read of it: whether the
// triangles count as current for a light, whether a pass must compute the cosines again for the
// light, and a generation that changes at every operation and is never held twice.
TEST(LightingCache, EveryChangeToTheTrianglesEndsTheCurrentGeneration) {
    const Point3 light{-0.8, 1, 0.5};
    const Point3 turned{-0.8, 1, 0.4};
    const Point3 equal{-0.8, 1, 0.5};
    LightingCache cache;
    std::set<std::uint64_t> generations{cache.generation()};
    const auto newGeneration = [&] { return generations.insert(cache.generation()).second; };

    EXPECT_FALSE(cache.holdsTriangles());
    EXPECT_FALSE(cache.isCurrent(light));

    cache.trianglesMade(6);
    EXPECT_TRUE(newGeneration());
    EXPECT_TRUE(cache.holdsTriangles());
    EXPECT_FALSE(cache.isCurrent(light));
    EXPECT_TRUE(cache.passWith(light).lightChanged) << "no cosine is stored yet";
    for (std::int64_t r = 0; r < 3; ++r) {
        EXPECT_EQ(cache.staleRow(r, 2)[0], 1) << r;
        EXPECT_EQ(cache.staleRow(r, 2)[1], 1) << r;
    }

    cache.madeCurrent(light);
    EXPECT_TRUE(newGeneration());
    EXPECT_TRUE(cache.isCurrent(light));
    EXPECT_TRUE(cache.isCurrent(equal));
    EXPECT_FALSE(cache.isCurrent(turned));
    EXPECT_FALSE(cache.isCurrent(Point3{-0.8, 1, 0.5 + 1e-16}));
    EXPECT_FALSE(cache.passWith(light).lightChanged);
    EXPECT_TRUE(cache.passWith(turned).lightChanged);
    // Bit for bit: -0 is another light than +0.
    cache.madeCurrent(Point3{0, 1, 0});
    EXPECT_TRUE(newGeneration());
    EXPECT_FALSE(cache.isCurrent(Point3{-0.0, 1, 0}));
    EXPECT_TRUE(cache.passWith(Point3{-0.0, 1, 0}).lightChanged);
    cache.madeCurrent(light);
    EXPECT_TRUE(newGeneration());

    // As a pass leaves them: the flags cleared. Moved vertices set every one again.
    cache.staleRow(0, 2)[0] = 0;
    cache.staleRow(2, 2)[1] = 0;
    cache.cornersMoved();
    EXPECT_TRUE(newGeneration());
    EXPECT_EQ(cache.staleRow(0, 2)[0], 1);
    EXPECT_EQ(cache.staleRow(2, 2)[1], 1);
    EXPECT_FALSE(cache.isCurrent(light));
    EXPECT_FALSE(cache.passWith(light).lightChanged) << "the cosines are still of this light";

    cache.trianglesReleased();
    EXPECT_TRUE(newGeneration());
    EXPECT_FALSE(cache.holdsTriangles());
    EXPECT_FALSE(cache.isCurrent(light));

    // Another cache never takes a generation this one held.
    const LightingCache other;
    EXPECT_EQ(generations.count(other.generation()), 0u);
}

}  // namespace
}  // namespace morvane
