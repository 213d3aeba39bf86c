#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/raster/RasterWindow.h"
#include "scene/Scene.h"

namespace {

// A rolling surface of n x n heights, written where the Scene can open it.
std::string writeGrid(int n) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("morvane-bench-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".dat");
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return {};
    }
    std::fprintf(file, "0.4 1 0.7\n%d %d\n", n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double u = 6.0 * i / n;
            const double v = 6.0 * j / n;
            std::fprintf(file, "%.3f ", 20 + 8 * std::sin(u) * std::cos(v) + 4 * std::sin(2 * v));
        }
        std::fputc('\n', file);
    }
    std::fclose(file);
    return path.string();
}

// One paint request of the viewer: the whole frame erased and every triangle fetched, lit,
// projected and filled.
void frame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = writeGrid(n);
    if (path.empty()) {
        state.SkipWithError("cannot write the grid file");
        return;
    }
    morvane::Scene scene;
    scene.openSurface(path.c_str());
    std::filesystem::remove(path);
    morvane::platform::Window window;
    for (auto _ : state) {
        morvane::platform::invalidate(window);
        scene.paint(window);
        benchmark::DoNotOptimize(window.pixels.data());
    }
    const auto triangles = static_cast<std::int64_t>(2 * n - 2) * (n - 1);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.SetItemsProcessed(state.iterations() * triangles);
}

BENCHMARK(frame)->Arg(40)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
