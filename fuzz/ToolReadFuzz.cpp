// The tool's reading as a user meets it: real files of every format it reads, damaged, read by
// readInput as morvane-render reads them, rasters through the helper process (this program
// started again, shut in and limited). Whatever the damage, the read gives a grid within its
// limits or fails with one line, soon: the helper never crashes, runs out of its CPU time or
// waits until its clock ends, and nothing is left beside the input.
//
// The first byte chooses the file's name (its low four bits: .dat, .txt, .csv, .xyz, .tif, .asc,
// .grd, .img, .bt, .dem, .isg, .gz, .zip, read with --unpack for the last two) and, its high bit
// set, a --max-grid of 3 x 3 so the reduction runs too; the file is the rest. Besides libFuzzer's
// own mutations, half the inputs are the file with 1 to 16 of its bytes replaced by random ones.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "readers/InputFile.h"
#include "readers/InputFormat.h"
#include "readers/InputReader.h"
#include "readers/raster/helper/RasterSandbox.h"
#include "surface/Surface.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

namespace fs = std::filesystem;

fs::path folder;

// A read takes well under a second; the helper's own limits are tens of seconds.
constexpr double maxSeconds = 5;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

const char* const extensions[] = {".dat", ".txt", ".csv", ".xyz", ".tif", ".asc", ".grd",
                                  ".img", ".bt",  ".dem", ".isg", ".gz",  ".zip"};
constexpr std::size_t kinds = std::size(extensions);

void checkGrid(const morvane::grid::HeightGrid& grid, const morvane::readers::ReadSettings& settings) {
    if (grid.rows < 1 || grid.cols < 1 || grid.rows * grid.cols > morvane::Surface::maxGridPoints ||
        grid.heights.size() != static_cast<std::size_t>(grid.rows * grid.cols)) {
        fail("a grid beyond the model's bound or without its heights",
             std::to_string(grid.rows) + " x " + std::to_string(grid.cols));
    }
    if (settings.maxGrid && (grid.rows > settings.maxGrid->rows || grid.cols > settings.maxGrid->cols)) {
        fail("a grid beyond its limit", std::to_string(grid.rows) + " x " + std::to_string(grid.cols));
    }
}

// What ends the helper without its result, for any file: a fault of the reader or of GDAL (a
// crash, a limit met, a hang, a result broken off). Judged by the line's form, not by words
// that the file itself may hold and a reader quote.
void checkFailure(const std::string& name, const std::string& message) {
    if (message.starts_with("reading '" + name + "' stopped: ") ||
        message == name + ": the raster reader sent an incomplete result" ||
        message == name + ": the raster reader sent a malformed result") {
        fail("the helper went wrong", message);
    }
    if (message.empty() || message.find('\n') != std::string::npos) {
        fail("a failure not said in one line", message);
    }
}

bool isSurfaceFile(const std::string& name) {
    morvane::readers::InputFile input;
    return !input.open(name) && morvane::readers::compressedContainer(input).empty() &&
           morvane::readers::chooseInputFormat(morvane::readers::InputFormat::Automatic, input) ==
               morvane::readers::InputFormat::SurfaceFile;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Started again as the raster reader's helper: that is all this process does.
    if (morvane::readers::isRasterChild()) {
        morvane::readers::runRasterChild();
    }
    std::string pattern = (fs::temp_directory_path() / "morvane-tool-read-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp failed", pattern);
    }
    folder = pattern;
    std::atexit([] { fs::remove_all(folder); });
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    std::minstd_rand random(seed);
    if (size < 2 || random() % 2 == 0) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    const unsigned replaced = 1 + static_cast<unsigned>(random() % 16);
    for (unsigned i = 0; i < replaced; ++i) {
        data[1 + random() % (size - 1)] = static_cast<std::uint8_t>(random());
    }
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || (data[0] & 0x0f) >= kinds) {
        return -1;
    }
    const std::size_t kind = data[0] & 0x0f;
    const fs::path name = folder / (std::string("f") + extensions[kind]);
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    std::ostream quiet(nullptr);
    std::vector<std::string> companions;
    morvane::readers::ReadSettings settings;
    settings.err = &quiet;
    settings.companions = &companions;
    settings.unpack = kind >= kinds - 2;
    settings.rasterInChild = true;
    if ((data[0] & 0x80) != 0) {
        settings.maxGrid = morvane::grid::GridLimit{3, 3};
    }
    morvane::grid::HeightGrid grid;
    const auto start = std::chrono::steady_clock::now();
    const morvane::Error error =
        morvane::readers::readInput(name.string(), morvane::readers::InputFormat::Automatic, settings, grid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > maxSeconds) {
        fail("a read that took seconds", std::to_string(seconds) + " s: " + error.message());
    }
    if (error) {
        checkFailure(name.string(), error.message());
    } else if (!isSurfaceFile(name.string())) {
        // A surface data file keeps the viewer's counts, whatever they are (the tool then draws
        // nothing); every other reader gives a grid within the bounds.
        checkGrid(grid, settings);
    }
    fs::remove(name);
    if (!fs::is_empty(folder)) {
        fail("a file left beside the input", "");
    }
    return 0;
}
