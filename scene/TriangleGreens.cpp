/*
 * Turns light cosines into green bytes and builds the visitor through which a Surface pass stores
 * them row by row.
 */
#include "scene/TriangleGreens.h"

#include <cmath>

#include "geometry/Conversion.h"

namespace morvane {

std::uint8_t greenOf(double lightCos) {
    // Cosines of 0.5 and -0.5 both give 127.5 before toInt.
    return static_cast<std::uint8_t>(toInt(std::fabs(lightCos) * 255) & 0xFF);
}

// The visitor keeps a pointer to this object, which must outlive it.
Surface::RowVisitor TriangleGreens::visitorFor(const Surface& surface) {
    perRow = surface.triangleCols();
    greens.resize(static_cast<std::size_t>(surface.triangleRows() * perRow));
    return {[](void* context, std::int64_t r, const Facet* row) {
                TriangleGreens& self = *static_cast<TriangleGreens*>(context);
                const std::int64_t n = self.perRow;
                std::uint8_t* out = self.greens.data() + r * n;
                for (std::int64_t c = 0; c < n; ++c) {
                    out[c] = greenOf(row[c].lightCos);
                }
            },
            this};
}

}  // namespace morvane
