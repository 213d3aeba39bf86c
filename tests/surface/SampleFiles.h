#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "surface/Surface.h"
#include "tests/support/SampleFolder.h"

namespace morvane::test {

// The surface tests know the shared sample folder by this name.
using SampleFiles = SampleFolder;

// The small example surface: light (0, 1, 1), 3 rows, 2 columns, heights 10 to 60.
inline const char* exampleFile = "0 1 1\n3 2\n10 20\n30 40\n50 60\n";

// Exact equality that holds NaN equal to NaN and tells 0 from -0.
inline bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    return a == b && std::signbit(a) == std::signbit(b);
}

inline bool samePoint(const Point3& a, const Point3& b) {
    return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

}  // namespace morvane::test
