#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "readers/raster/RasterCompanions.h"

// A raster's companions checked in a folder of many other files, beside a plain listing of that
// folder: the check should cost about one listing, whatever the folder holds.
namespace {

namespace fs = std::filesystem;

// A folder holding dem.asc, dem.prj and `others` files that share the stem (dem_000001.txt, ...).
fs::path crowdedFolder(int others) {
    const fs::path folder =
        fs::temp_directory_path() /
        ("morvane-companions-bench-" + std::to_string(getpid()) + "-" + std::to_string(others));
    if (fs::exists(folder / "dem.asc")) {
        return folder;
    }
    fs::create_directories(folder);
    std::ofstream(folder / "dem.asc") << "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1\n";
    std::ofstream(folder / "dem.prj") << "PROJCS[\"WGS 84 / UTM zone 33N\"]\n";
    for (int i = 0; i < others; ++i) {
        const std::string number = std::to_string(i);
        const int fd =
            ::open((folder / ("dem_" + std::string(6 - number.size(), '0') + number + ".txt")).c_str(),
                   O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ::close(fd);
    }
    return folder;
}

void checkCompanions(benchmark::State& state) {
    const fs::path folder = crowdedFolder(static_cast<int>(state.range(0)));
    const std::string input = (folder / "dem.asc").string();
    for (auto _ : state) {
        morvane::readers::RasterCompanions companions;
        const morvane::Error error = companions.open(input);
        benchmark::DoNotOptimize(companions.files().size() + (error ? 1 : 0));
    }
    fs::remove_all(folder);
}
BENCHMARK(checkCompanions)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void listFolder(benchmark::State& state) {
    const fs::path folder = crowdedFolder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t names = 0;
        if (DIR* entries = opendir(folder.c_str())) {
            while (readdir(entries) != nullptr) {
                ++names;
            }
            closedir(entries);
        }
        benchmark::DoNotOptimize(names);
    }
    fs::remove_all(folder);
}
BENCHMARK(listFolder)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
