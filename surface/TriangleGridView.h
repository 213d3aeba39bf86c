#pragma once

#include <cstdint>

#include "surface/Facet.h"
#include "surface/RowGrid.h"
#include "surface/Triangle.h"

namespace morvane {

// The triangle grid seen from outside its owner: each triangle whole, its corners taken from the
// vertex grid and its normal and light cosine from the facets. Triangle row 2i holds the upper
// triangles of cell row i (corners A, B, C of the cell A B / C D), row 2i + 1 the lower (B, D, C).
// Converts to false while there is no triangle grid.
class TriangleGridView {
public:
    TriangleGridView(const Grid<Point3>& vertices, const Grid<Facet>& facets)
        : vertices(vertices), facets(facets) {}
    explicit operator bool() const { return facets != nullptr; }

    class Row {
    public:
        Row(const Point3* top, const Point3* below, const Facet* facets, bool upper)
            : top(top), below(below), facets(facets), upper(upper) {}
        Triangle operator[](std::int64_t col) const {
            Triangle t;
            if (upper) {
                t.p0 = top[col];
                t.p1 = top[col + 1];
                t.p2 = below[col];
            } else {
                t.p0 = top[col + 1];
                t.p1 = below[col + 1];
                t.p2 = below[col];
            }
            t.lightCos = facets[col].lightCos;
            t.normal = facets[col].normal;
            return t;
        }

    private:
        const Point3* top;
        const Point3* below;
        const Facet* facets;
        bool upper;
    };

    // The caller keeps row inside the triangle grid.
    Row operator[](std::int64_t row) const {
        const std::int64_t cell = row / 2;
        return Row(vertices[cell].get(), vertices[cell + 1].get(), facets[row].get(), row % 2 == 0);
    }

private:
    const Grid<Point3>& vertices;
    const Grid<Facet>& facets;
};

}  // namespace morvane
