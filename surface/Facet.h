#pragma once

#include "geometry/Point3.h"

namespace morvane {

// What the triangle grid stores of a triangle: its normal and light cosine. Its corners are the
// vertices of its cell, read from the vertex grid rather than copied. Both hold 0 until the
// triangle is first lit.
struct Facet {
    double lightCos = 0;
    Point3 normal;
};

}  // namespace morvane
