// Loading and building a Surface from any bytes: grids exactly as large as the counts say, within
// the bound, every vertex finite, the triangles copies of the vertices; then a rebuild.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzInput.h"
#include "surface/Surface.h"

namespace {

// Beyond this the cost is the declared size's, by design; the reading itself is all exercised below it.
constexpr std::int64_t maxPoints = 1 << 16;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void checkSurface(const morvane::Surface& s) {
    const bool points = s.rowCount() > 0 && s.colCount() > 0;
    if (points && std::int64_t{s.rowCount()} * s.colCount() > morvane::Surface::maxGridPoints) {
        fault("a grid beyond the bound");
    }
    if (static_cast<bool>(s.heightGrid()) != points || static_cast<bool>(s.vertexGrid()) != points) {
        fault("a grid allocated against the counts");
    }
    for (int i = 0; points && i < s.rowCount(); ++i) {
        for (int j = 0; j < s.colCount(); ++j) {
            const morvane::Point3 v = s.vertexGrid()[i][j];
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
                fault("a vertex that is not finite");
            }
        }
    }
    if (static_cast<bool>(s.triangleGrid()) == (s.triangleRows() == 0 || s.triangleCols() == 0)) {
        fault("a triangle grid against the counts");
    }
    for (int i = 0; s.triangleGrid() && i + 1 < s.rowCount(); ++i) {
        for (int j = 0; j + 1 < s.colCount(); ++j) {
            const morvane::Triangle& t = s.triangleGrid()[2 * i + 1][j];
            if (std::memcmp(&t.p1, &s.vertexGrid()[i + 1][j + 1], sizeof t.p1) != 0) {
                fault("a triangle corner that is not its vertex");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (morvane::fuzz::declaredPoints(data, size) > maxPoints) {
        return -1;
    }
    morvane::fuzz::InputFile file(data, size);
    morvane::Surface s(file.path());
    if (s.readReport.status == morvane::ReadReport::Status::NotOpened) {
        fault("the input did not open");
    }
    checkSurface(s);
    s.zoom(1.1);
    s.rebuild();
    checkSurface(s);
    return 0;
}
