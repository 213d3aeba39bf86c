#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "grid/reduction/GridReduction.h"
#include "readers/InputFile.h"
#include "readers/SurfaceFileReader.h"
#include "readers/text/MatrixTextReader.h"

namespace {

using namespace morvane::readers;
using namespace morvane::grid;
using morvane::Error;

double height(int i, int j, int n) {
    const double u = 6.0 * i / n;
    const double v = 6.0 * j / n;
    return 20 + 8 * std::sin(u) * std::cos(v) + 4 * std::sin(2 * v);
}

// An n x n grid as CSV (with a header) or as a surface data file, in the temporary folder.
std::string writeGrid(int n, bool csv) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("morvane-read-bench-" + std::to_string(getpid()) + "-" +
                                                  std::to_string(n) + (csv ? ".csv" : ".dat"));
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return {};
    }
    if (csv) {
        std::fputs("heights\n", file);
    } else {
        std::fprintf(file, "0.4 1 0.7\n%d %d\n", n, n);
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            std::fprintf(file, j + 1 < n ? (csv ? "%.6f," : "%.6f ") : "%.6f\n", height(i, j, n));
        }
    }
    std::fclose(file);
    return path.string();
}

// Reads the n x n grid file `path` with `read` on every pass, then removes the file.
template <class Read>
void timeReading(benchmark::State& state, int n, const std::string& path, Read read) {
    for (auto _ : state) {
        InputFile input;
        HeightGrid grid;
        Error error = input.open(path);
        if (!error) {
            error = read(input, grid);
        }
        if (error) {
            state.SkipWithError(error.message().c_str());
            break;
        }
        benchmark::DoNotOptimize(grid.heights.data());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
    std::filesystem::remove(path);
}

// Reading an n x n CSV: both passes, the check and the take.
void readCsv(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::ostringstream err;
    const ReadSettings settings{{}, 1, &err};
    timeReading(state, n, writeGrid(n, true), [&settings](InputFile& input, HeightGrid& grid) {
        return readMatrixText(input, true, settings, grid);
    });
}
BENCHMARK(readCsv)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// Reading an n x n surface data file.
void readSurfaceData(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    timeReading(state, n, writeGrid(n, false),
                [](InputFile& input, HeightGrid& grid) { return readSurfaceFile(input, grid); });
}
BENCHMARK(readSurfaceData)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// Block averaging an n x n grid into blocks of 4 x 4, row by row as a reader streams it.
void blockAverage(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    constexpr int distinctRows = 16;  // made once, so that the loop times the averaging alone
    std::vector<double> rows(static_cast<std::size_t>(distinctRows) * n);
    for (int i = 0; i < distinctRows; ++i) {
        for (int j = 0; j < n; ++j) {
            rows[static_cast<std::size_t>(i) * n + j] = height(i, j, n);
        }
    }
    for (auto _ : state) {
        BlockAverager averager(n, n, Reduction{4, 4});
        for (int i = 0; i < n; ++i) {
            averager.addRow(rows.data() + static_cast<std::size_t>(i % distinctRows) * n);
        }
        HeightGrid grid;
        averager.finish(grid);
        benchmark::DoNotOptimize(grid.heights.data());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(blockAverage)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
