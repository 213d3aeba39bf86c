#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "grid/HeightGrid.h"
#include "tests/support/HeightGridText.h"
#include "writers/SurfaceFileWriter.h"

namespace morvane::writers {
namespace {

using test::gridOf;

// The light on the first line, the counts on the second, one line per grid row; every real in the
// shortest form that reads back to the same double.
TEST(SurfaceFileWriter, TheTextOfATinyGrid) {
    const struct {
        const char* what;
        grid::HeightGrid grid;
        Point3 light;
        const char* text;
    } cases[] = {
        {"2 x 3, reals of every kind",
         gridOf(2, 3, {0.1, -0.0, 1e-7, 20, 1e300, -2.5}),
         {-0.8, 1, 0.5},
         "-0.8 1 0.5\n2 3\n0.1 -0 1e-07\n20 1e+300 -2.5\n"},
        {"the shortest form of a double that is not a short decimal",
         gridOf(1, 2, {1.0 / 3, std::numeric_limits<double>::denorm_min()}),
         {0.1 + 0.2, 0, -1},
         "0.30000000000000004 0 -1\n1 2\n0.3333333333333333 5e-324\n"},
        {"one column", gridOf(3, 1, {1, 2, 3}), {0, 1, 0}, "0 1 0\n3 1\n1\n2\n3\n"},
        {"no heights", gridOf(0, 4, {}), {1, 2, 3}, "1 2 3\n0 4\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(surfaceFileText(c.grid, c.light), c.text) << c.what;
    }
}

}  // namespace
}  // namespace morvane::writers
