#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "parallel/Workers.h"
#include "platform/raster/RasterWindow.h"
#include "scene/Scene.h"
#include "writers/AnimationOutput.h"
#include "writers/PngWriter.h"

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
        const morvane::writers::ByteSink sink = [&out](const void* data, std::size_t n, std::string&) {
            out.append(static_cast<const char*>(data), n);
            return true;
        };
        morvane::writers::AnimationResult result;
        std::string reason;
        if (!morvane::writers::writeAnimation(
                sink,
                kind == Gif ? morvane::writers::AnimationFormat::Gif
                            : morvane::writers::AnimationFormat::Webp,
                window, [&] { scene.demo(window); }, result, reason)) {
            state.SkipWithError(reason.c_str());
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

// One still frame of data/surf40.dat encoded as PNG, on 1 thread or on all (0): the encoding alone.
void pngOfFrame(benchmark::State& state) {
    const auto size = static_cast<std::int32_t>(state.range(0));
    const auto threads = static_cast<int>(state.range(1));
    morvane::Workers::setSharedThreads(threads > 0 ? threads : morvane::Workers::cores());
    morvane::Scene scene;
    scene.frameScale = static_cast<double>(size) / static_cast<double>(morvane::Scene::viewSize);
    morvane::platform::Window window(size, size);
    scene.openSurface((std::string(MORVANE_DATA) + "/surf40.dat").c_str());
    scene.paint(window);
    std::vector<unsigned char> png;
    for (auto _ : state) {
        std::string reason;
        if (!morvane::writers::encodePng(window, png, reason)) {
            state.SkipWithError(reason.c_str());
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(png.size());
    state.counters["threads"] = morvane::Workers::shared().threadCount();
}

BENCHMARK(pngOfFrame)
    ->ArgNames({"size", "threads"})
    ->ArgsProduct({{750, 2048}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
