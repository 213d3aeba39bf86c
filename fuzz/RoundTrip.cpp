/*
 * Writes a grid out as surface file text, reads that text back through the real reader and
 * compares the two results. Filling the voids comes first, so the comparison is against the filled
 * heights. The first difference prints a message and aborts, which a fuzzer records as a crash.
 */
#include "fuzz/RoundTrip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzInput.h"
#include "grid/VoidCells.h"
#include "readers/InputFile.h"
#include "readers/SurfaceFileReader.h"
#include "writers/SurfaceFileWriter.h"

namespace morvane::fuzz {

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "%s%s\n", what, detail.c_str());
    std::abort();
}

// Compares bit patterns because == would take -0.0 and 0.0 as equal, and would call a NaN
// different from itself.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

void checkRoundTrip(grid::HeightGrid grid) {
    // A 2 x 3 grid must hold exactly 6 heights; with a zero count the size is not checked.
    if (grid.rows > 0 && grid.cols > 0 &&
        grid.heights.size() != static_cast<std::size_t>(grid.rows * grid.cols)) {
        fault("a grid whose heights do not match its counts");
    }
    if (!grid.empty() && grid::fillVoidCells(grid)) {
        return;
    }
    // A light with a negative zero and a subnormal: the writer's shortest forms must keep them.
    const Point3 light = grid.light.value_or(Point3{-0.0, 5e-324, 1.0 / 3});
    const std::string text = writers::surfaceFileText(grid, light);
    // Declared before input, so it is destroyed after the reader that opened its path.
    InputFile written(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    readers::InputFile input;
    if (const Error error = input.open(written.path())) {
        fault("the written file did not open: ", error.message());
    }
    grid::HeightGrid back;
    if (const Error error = readers::readSurfaceFile(input, back)) {
        fault("the written file does not read back: ", error.message());
    }
    if (!back.light || !sameBits(back.light->x, light.x) || !sameBits(back.light->y, light.y) ||
        !sameBits(back.light->z, light.z)) {
        fault("the light changed on the way");
    }
    const bool points = grid.rows > 0 && grid.cols > 0;
    // Without points only emptiness must survive: a 0 x 5 grid may come back as 0 x 0.
    if (points ? back.rows != grid.rows || back.cols != grid.cols : !back.empty()) {
        fault("the counts changed on the way: ",
              std::to_string(grid.rows) + " x " + std::to_string(grid.cols) + " read back as " +
                  std::to_string(back.rows) + " x " + std::to_string(back.cols));
    }
    for (std::int64_t i = 0; points && i < grid.rows; ++i) {
        for (std::int64_t j = 0; j < grid.cols; ++j) {
            if (!sameBits(grid.at(i, j), back.at(i, j))) {
                fault("a height changed on the way at ", std::to_string(i) + ", " + std::to_string(j));
            }
        }
    }
}

}  // namespace morvane::fuzz
