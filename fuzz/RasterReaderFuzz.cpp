// The raster reader as its helper process runs it, and the tool's taking of what the helper
// sends: any bytes as a raster file are read or refused with a message, and the grid the tool
// takes from the helper's message is, bit for bit, the grid the reader gave. Any bytes as the
// message of a helper gone wrong are taken as a grid within the limits or refused, never believed
// beyond them.
//
// The first byte chooses how: its low three bits the file's name (.tif, .asc, .grd, .img, .bt,
// .dem, .isg) or, when all set, a helper's message; its high bit, when set, a --max-grid of 1 to 4
// rows and 1 to 4 columns from the bits between, so the reduction runs too. The file or message is
// the rest.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "readers/InputReader.h"
#include "readers/raster/GdalLibrary.h"
#include "readers/raster/helper/RasterSandbox.h"
#include "surface/Surface.h"

namespace {

namespace fs = std::filesystem;

fs::path folder;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The message the helper's reading wrote, from an anonymous file.
std::string messageOf(const std::string& name, const morvane::readers::ReadSettings& settings) {
    const int fd = memfd_create("morvane-raster-message", 0);
    if (fd < 0) {
        fail("memfd_create failed");
    }
    morvane::readers::readAndSend(name, morvane::readers::InputFormat::Raster, settings, fd, -1);
    std::string bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        fail("the message could not be read back");
    }
    close(fd);
    return bytes;
}

bool sameGrid(const morvane::grid::HeightGrid& a, const morvane::grid::HeightGrid& b) {
    const auto sameBits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    const auto sameGround = [&](const morvane::grid::GroundCells& x, const morvane::grid::GroundCells& y) {
        return sameBits(x.width, y.width) && sameBits(x.height, y.height) && x.units == y.units &&
               sameBits(x.meanLatitude, y.meanLatitude) && x.heightsInMetres == y.heightsInMetres;
    };
    return a.rows == b.rows && a.cols == b.cols && a.sourceRows == b.sourceRows &&
           a.sourceCols == b.sourceCols && a.rowFactor == b.rowFactor && a.colFactor == b.colFactor &&
           a.ground.has_value() == b.ground.has_value() && (!a.ground || sameGround(*a.ground, *b.ground)) &&
           a.light.has_value() == b.light.has_value() &&
           a.sourceRange.has_value() == b.sourceRange.has_value() &&
           (!a.sourceRange || (sameBits(a.sourceRange->lowest, b.sourceRange->lowest) &&
                               sameBits(a.sourceRange->highest, b.sourceRange->highest))) &&
           a.heights.size() == b.heights.size() &&
           std::memcmp(a.heights.data(), b.heights.data(), a.heights.size() * sizeof(double)) == 0;
}

void checkWithinLimits(const morvane::grid::HeightGrid& grid,
                       const morvane::readers::ReadSettings& settings) {
    if (grid.rows < 1 || grid.cols < 1 || grid.rows * grid.cols > morvane::Surface::maxGridPoints ||
        grid.heights.size() != static_cast<std::size_t>(grid.rows * grid.cols)) {
        fail("a grid taken beyond the model's bound or without its heights");
    }
    if (settings.maxGrid && (grid.rows > settings.maxGrid->rows || grid.cols > settings.maxGrid->cols)) {
        fail("a grid taken beyond its limit");
    }
}

// Whether GDAL sees more rows or columns in the file than the target reads. When a strip of rows
// fails, the reader looks for the run of failing rows by reading each row alone (up to a bound),
// and GDAL decodes a failing block again for every row that crosses it: the cost grows with the
// rows followed times the blocks across, which a tiny file declaring a huge raster makes slow
// without any fault. (A text grid's rows are found once, in order: see RasterRows.h.)
bool tooLargeToFuzz(const std::string& name) {
    using morvane::readers::gdal;
    if (morvane::readers::loadGdal()) {
        fail("GDAL did not load");
    }
    gdal().CPLSetErrorHandler(gdal().CPLQuietErrorHandler);
    gdal().GDALAllRegister();
    // The reader's drivers only: none of them reads another file.
    const char* drivers[] = {"GTiff", "AAIGrid", "GRASSASCIIGrid", "HFA", "USGSDEM", "SRTMHGT",
                             "GSAG",  "GSBG",    "GS7BG",          "BT",  "ISG",     nullptr};
    GDALDatasetH dataset = gdal().GDALOpenEx(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                             const_cast<char**>(drivers), nullptr, nullptr);
    if (dataset == nullptr) {
        return false;
    }
    bool large = false;
    for (int b = 1; b <= gdal().GDALGetRasterCount(dataset) && b <= 4; ++b) {
        GDALRasterBandH band = gdal().GDALGetRasterBand(dataset, b);
        large =
            large || gdal().GDALGetRasterBandYSize(band) > 256 || gdal().GDALGetRasterBandXSize(band) > 4096;
    }
    gdal().GDALClose(dataset);
    return large;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "morvane-raster-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp failed");
    }
    folder = pattern;
    std::atexit([] { fs::remove_all(folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return -1;
    }
    std::ostream quiet(nullptr);
    std::vector<std::string> companions;
    morvane::readers::ReadSettings settings;
    settings.err = &quiet;
    settings.companions = &companions;
    if ((data[0] & 0x80) != 0) {
        settings.maxGrid = morvane::grid::GridLimit{1 + ((data[0] >> 3) & 3), 1 + ((data[0] >> 5) & 3)};
    }
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    morvane::grid::HeightGrid taken;
    const int how = data[0] & 7;
    if (how == 7) {
        if (!morvane::readers::takeMessage(bytes, "m", settings, taken)) {
            checkWithinLimits(taken, settings);
        }
        return 0;
    }
    const char* extensions[] = {".tif", ".asc", ".grd", ".img", ".bt", ".dem", ".isg"};
    const std::string name = (folder / (std::string("f") + extensions[how])).string();
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
    if (tooLargeToFuzz(name)) {
        fs::remove(name);
        return -1;
    }
    const std::string message = messageOf(name, settings);
    const morvane::Error error = morvane::readers::takeMessage(message, name, settings, taken);
    // The same reading in process: what the message carried is what the reader gave.
    morvane::readers::InputFile input;
    morvane::grid::HeightGrid read;
    morvane::Error direct = input.open(name);
    if (!direct) {
        direct =
            morvane::readers::readRasterInput(input, morvane::readers::InputFormat::Raster, settings, read);
    }
    fs::remove(name);
    if (error.message() != direct.message()) {
        fail("the message carried another outcome than the reader's");
    }
    if (!error) {
        checkWithinLimits(taken, settings);
        if (!sameGrid(taken, read)) {
            fail("the message carried another grid than the reader's");
        }
    }
    return 0;
}
