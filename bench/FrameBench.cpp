#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/RollingSurface.h"
#include "parallel/Workers.h"
#include "platform/raster/RasterWindow.h"
#include "platform/rasterizer/Rasterizer.h"
#include "scene/Commands.h"
#include "scene/Scene.h"
#include "surface/Surface.h"

namespace {

// A rolling surface of rows x cols heights, written where the Scene can open it.
std::string writeGrid(int rows, int cols) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("morvane-bench-" + std::to_string(getpid()) + "-" +
                                                  std::to_string(rows) + "x" + std::to_string(cols) + ".dat");
    return morvane::bench::writeRollingSurface(path.string(), rows, cols) ? path.string() : std::string();
}

// The second argument is the number of threads; 0 means one per core.
void useThreads(benchmark::State& state) {
    const auto threads = static_cast<int>(state.range(1));
    morvane::Workers::setSharedThreads(threads > 0 ? threads : morvane::Workers::cores());
    state.counters["threads"] = morvane::Workers::shared().threadCount();
}

void countTriangles(benchmark::State& state, int n) {
    const auto triangles = static_cast<std::int64_t>(2 * n - 2) * (n - 1);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.SetItemsProcessed(state.iterations() * triangles);
}

// The Scene opens a rolling n x n surface, n the first argument, as File Open does, and works on
// the threads of the second; n, or 0 (the benchmark skipped) when the file cannot be written.
int openScene(benchmark::State& state, morvane::Scene& scene) {
    const int n = static_cast<int>(state.range(0));
    useThreads(state);
    const std::string path = writeGrid(n, n);
    if (path.empty()) {
        state.SkipWithError("cannot write the grid file");
        return 0;
    }
    scene.openSurface(path.c_str());
    std::filesystem::remove(path);
    return n;
}

// Zoom clicks, in and out by turns so that the view stays put: every vertex moves, and every
// triangle's lighting and green is brought up to date. With `paint`, the paint request that follows
// each click too (every triangle's corners changed, so every normal is solved again); without, the
// click alone, after a first frame.
void zoomClicks(benchmark::State& state, bool paint) {
    morvane::Scene scene;
    const int n = openScene(state, scene);
    if (n == 0) {
        return;
    }
    morvane::platform::Window window;
    if (!paint) {
        scene.paint(window);
    }
    scene.command(morvane::cmd::Zoom, window);
    bool in = true;
    for (auto _ : state) {
        scene.step(in ? morvane::StepUp : morvane::StepDown);
        in = !in;
        if (paint) {
            morvane::platform::invalidate(window);
            scene.paint(window);
            benchmark::DoNotOptimize(window.pixels.data());
        } else {
            benchmark::DoNotOptimize(scene.triangleGreens().data());
        }
    }
    countTriangles(state, n);
}

// One click that moves every vertex and the frame painted after it.
void frameAfterClick(benchmark::State& state) {
    zoomClicks(state, true);
}

// The click alone.
void click(benchmark::State& state) {
    zoomClicks(state, false);
}

// The window point of every vertex alone, as a frame computes them.
void projection(benchmark::State& state) {
    morvane::Scene scene;
    const int n = openScene(state, scene);
    if (n == 0) {
        return;
    }
    for (auto _ : state) {
        scene.projectVertices();
        benchmark::DoNotOptimize(scene.vertexPoints().data());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

// Opens the surface file on every pass, as File Open does, then removes it; `keep` keeps a part of
// each surface, so that its reading is not optimized away.
template <class Keep>
void timeLoading(benchmark::State& state, const std::string& path, Keep keep) {
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        morvane::Surface surface(path.c_str());
        keep(surface);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Reading a file of n x n heights and building its grids, as File Open does.
void load(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    useThreads(state);
    const std::string path = writeGrid(n, n);
    if (path.empty()) {
        state.SkipWithError("cannot write the grid file");
        return;
    }
    timeLoading(state, path,
                [](morvane::Surface& surface) { benchmark::DoNotOptimize(surface.vertexGrid()[0]); });
}

// The single row of 4,000,000 heights: the reader alone on a long, flat file.
void loadOneRow(benchmark::State& state) {
    const int cols = 4000000;
    useThreads(state);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("morvane-bench-" + std::to_string(getpid()) + "-row.dat");
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (file == nullptr) {
            state.SkipWithError("cannot write the grid file");
            return;
        }
        std::fprintf(file, "0.4 1 0.7\n1 %d\n", cols);
        for (int j = 0; j < cols; ++j) {
            std::fprintf(file, "%.4f ", 100 * std::sin(j * 0.001) + 0.5 * std::cos(j * 0.37));
        }
        std::fclose(file);
    }
    timeLoading(state, path.string(),
                [](morvane::Surface& surface) { benchmark::DoNotOptimize(surface.heightGrid()[0]); });
}

// The raster fill alone: the fills of one n x n frame, put into the pixels in paint order.
void rasterFill(benchmark::State& state) {
    morvane::Scene scene;
    const int n = openScene(state, scene);
    if (n == 0) {
        return;
    }
    morvane::platform::Window window;
    scene.paint(window);
    const std::vector<morvane::platform::Fill> fills(window.fills.begin(), window.fills.end());
    const morvane::platform::PixelFrame frame{window.pixels.data(), window.width, window.height};
    for (auto _ : state) {
        morvane::platform::rasterizeFills(frame, fills.data(), fills.size(), morvane::Workers::shared());
        benchmark::DoNotOptimize(window.pixels.data());
    }
    countTriangles(state, n);
}

// Wall time in milliseconds, as the work runs on the workers' threads too.
void inMilliseconds(benchmark::internal::Benchmark* b) {
    b->ArgNames({"n", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Arguments: grid size, threads (1, or 0 for one per core).
BENCHMARK(frameAfterClick)->ArgsProduct({{40, 500, 1000}, {1, 0}})->Apply(inMilliseconds);
BENCHMARK(click)->ArgsProduct({{1000}, {1, 0}})->Apply(inMilliseconds);
BENCHMARK(projection)->ArgsProduct({{1000}, {1, 0}})->Apply(inMilliseconds);
BENCHMARK(load)->ArgsProduct({{1000}, {1, 0}})->Apply(inMilliseconds);
BENCHMARK(loadOneRow)->ArgsProduct({{0}, {1, 0}})->Apply(inMilliseconds)->ArgNames({"", "threads"});
BENCHMARK(rasterFill)->ArgsProduct({{40, 1000}, {1, 0}})->Apply(inMilliseconds);

}  // namespace

BENCHMARK_MAIN();
