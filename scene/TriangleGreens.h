#pragma once

#include <cstdint>
#include <vector>

#include "surface/Surface.h"

namespace morvane {

// The green of every triangle's shade, row by row of the triangle grid, as a frame reads them: taken
// while a pass over the triangles has each row at hand, and kept with the Surface's lighting
// generation of that pass, so that a frame takes them again only when the lighting moved on.
class TriangleGreens {
public:
    // Runs pass(visitor), a Surface operation that may bring the triangles' lighting up to date and
    // hands each row it did to the visitor; the greens taken are then those of the Surface's new
    // lighting generation. A pass that changed nothing leaves them as current as they were.
    template <class Pass>
    void takeDuring(const Surface& surface, Pass pass) {
        const std::uint64_t before = surface.lightingGeneration();
        pass(visitorFor(surface));
        if (surface.lightingGeneration() != before) {
            generation = surface.lightingGeneration();
        }
    }
    // True when the greens are those of every triangle as the Surface lights it now.
    bool currentFor(const Surface& surface) const {
        return surface.lightingCurrent() && generation == surface.lightingGeneration();
    }
    const std::vector<std::uint8_t>& values() const { return greens; }

private:
    // Sizes the greens for the Surface's triangle grid; the visitor then takes the greens of each
    // triangle row handed to it.
    Surface::RowVisitor visitorFor(const Surface& surface);

    std::vector<std::uint8_t> greens;
    std::int64_t perRow = 0;
    // The Surface's lighting generation the greens were taken at (0: never).
    std::uint64_t generation = 0;
};

// Green only. The sign of the cosine does not matter: a facet facing away is shaded like one facing
// the light.
std::uint8_t greenOf(double lightCos);

}  // namespace morvane
