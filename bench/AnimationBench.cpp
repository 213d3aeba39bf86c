#include <benchmark/benchmark.h>

#include <string>

#include "platform/raster/RasterWindow.h"
#include "scene/Scene.h"
#include "writers/animation/AnimationOutput.h"

namespace {

// The demonstration of data/surf40.dat at N x N pixels: drawn alone (the frames and captions,
// with nobody watching the pauses), and drawn and encoded as an animated GIF and as WebP, in
// memory. The difference is the encoding.
enum Kind { DrawOnly, Gif, Webp };

void demonstration(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const auto size = static_cast<std::int32_t>(state.range(1));
    const std::string file = std::string(MORVANE_DATA) + "/surf40.dat";
    std::size_t bytes = 0;
    for (auto _ : state) {
        morvane::Scene scene;
        scene.frameScale = static_cast<double>(size) / static_cast<double>(morvane::Scene::viewSize);
        morvane::platform::Window window(size, size);
        scene.openSurface(file.c_str());
        if (kind == DrawOnly) {
            scene.demo(window);
            benchmark::DoNotOptimize(window.pixels.data());
            continue;
        }
        std::string out;
        const morvane::writers::ByteSink sink = [&out](const void* data, std::size_t n) {
            out.append(static_cast<const char*>(data), n);
            return morvane::Error{};
        };
        morvane::writers::AnimationResult result;
        if (const morvane::Error error = morvane::writers::writeAnimation(
                sink,
                kind == Gif ? morvane::writers::AnimationFormat::Gif
                            : morvane::writers::AnimationFormat::Webp,
                window, [&] { scene.demo(window); }, result)) {
            state.SkipWithError(error.message().c_str());
            return;
        }
        bytes = out.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(demonstration)
    ->ArgNames({"kind", "size"})
    ->ArgsProduct({{DrawOnly, Gif, Webp}, {480, 750}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
