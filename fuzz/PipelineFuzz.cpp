// The whole pipeline on any bytes: a surface loaded from them, a sequence of steps, Resets and
// a demonstration chosen by them, and then a frame painted by the raster back end.
//
// Input: one byte n, then n step bytes, then the surface file. A step byte chooses the operation
// (its value modulo 11: the eight operations, Reset, Demo, or a number that is no operation) and
// the step kind (the next two bits), and clicks once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "platform/raster/RasterWindow.h"
#include "scene/Commands.h"
#include "scene/Scene.h"

namespace {

// A frame's cost grows with the grid, a demonstration's 81 times over.
constexpr std::int64_t maxPoints = 1 << 12;
constexpr std::int64_t maxDemoPoints = 1 << 8;

const std::int32_t commands[] = {
    morvane::cmd::TranslationX,
    morvane::cmd::TranslationY,
    morvane::cmd::TranslationZ,
    morvane::cmd::RotateObserverAzimuth,
    morvane::cmd::RotateObserverElevation,
    morvane::cmd::RotateLightAzimuth,
    morvane::cmd::RotateLightElevation,
    morvane::cmd::Zoom,
    morvane::cmd::Reset,
    morvane::cmd::Demo,
    12345,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    std::size_t steps = data[0] % 32;
    if (steps > size - 1) {
        steps = size - 1;
    }
    const std::uint8_t* file = data + 1 + steps;
    const std::size_t fileSize = size - 1 - steps;
    const std::int64_t points = morvane::fuzz::declaredPoints(file, fileSize);
    if (points > maxPoints) {
        return -1;
    }
    morvane::fuzz::InputFile input(file, fileSize);
    morvane::Scene scene;
    morvane::platform::Window window;
    scene.openSurface(input.path());
    int demos = 0;
    for (std::size_t k = 0; k < steps; ++k) {
        const std::uint8_t b = data[1 + k];
        const std::int32_t command = commands[b % 11];
        if (command == morvane::cmd::Demo && (points > maxDemoPoints || ++demos > 1)) {
            continue;  // one demonstration per input, of a small grid: 81 frames already
        }
        scene.command(command, window);
        scene.step(static_cast<morvane::StepKind>((b / 11) % 4));
    }
    scene.paint(window);
    if (std::abs(scene.azimuthTotal) > 0.7853981633974483 ||
        std::abs(scene.elevationTotal) > 0.7853981633974483) {
        std::fprintf(stderr, "an observer angle beyond its limit\n");
        std::abort();
    }
    return 0;
}
