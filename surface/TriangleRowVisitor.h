#pragma once

#include <cstdint>

#include "surface/Facet.h"

namespace morvane {

// Calls visit(context, row, facets) for a row of the triangle grid once that row is current;
// an empty visitor calls nothing.
struct TriangleRowVisitor {
    using Visit = void (*)(void* context, std::int64_t row, const Facet* facets);
    Visit visit = nullptr;
    void* context = nullptr;

    // A visitor calling f(row, triangles); f must outlive it.
    template <class F>
    static TriangleRowVisitor of(F& f) {
        return {[](void* c, std::int64_t row, const Facet* f) { (*static_cast<F*>(c))(row, f); }, &f};
    }

    void operator()(std::int64_t row, const Facet* facets) const {
        if (visit != nullptr) {
            visit(context, row, facets);
        }
    }
};

}  // namespace morvane
