// The choice of format by content on any bytes, then the reader it chose: the file is left at its
// start for that reader, and whatever grid the reader gives survives --write-dat's round trip bit
// for bit. A file sent to GDAL is left there: the raster reader is not built here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "fuzz/FuzzInput.h"
#include "fuzz/RoundTrip.h"
#include "readers/InputFormat.h"
#include "readers/SurfaceFileReader.h"
#include "readers/text/MatrixTextReader.h"
#include "readers/text/XyzReader.h"

namespace {

// Beyond this a surface data file costs time in proportion to its declared size, by design.
constexpr std::int64_t maxPoints = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using morvane::readers::InputFormat;
    morvane::fuzz::InputFile file(data, size);
    morvane::readers::InputFile input;
    if (const morvane::Error error = input.open(file.path())) {
        std::fprintf(stderr, "the input did not open: %s\n", error.message().c_str());
        std::abort();
    }
    const InputFormat format = morvane::readers::chooseInputFormat(InputFormat::Automatic, input);
    if (std::ftell(input.get()) != 0) {
        std::fprintf(stderr, "the format choice left the file away from its start\n");
        std::abort();
    }
    morvane::grid::HeightGrid grid;
    morvane::Error error;
    std::ostream quiet(nullptr);  // the progress line goes nowhere
    morvane::readers::ReadSettings settings;
    settings.err = &quiet;
    switch (format) {
        case InputFormat::SurfaceFile:
            if (morvane::fuzz::declaredPoints(data, size) > maxPoints) {
                return -1;
            }
            error = morvane::readers::readSurfaceFile(input, grid);
            break;
        case InputFormat::MatrixText:
        case InputFormat::Csv:
            error = morvane::readers::readMatrixText(input, format == InputFormat::Csv, settings, grid);
            break;
        case InputFormat::Xyz:
            error = morvane::readers::readXyz(input, settings, grid);
            break;
        case InputFormat::Automatic:
            std::fprintf(stderr, "no format chosen\n");
            std::abort();
        case InputFormat::Raster:
            return 0;
    }
    if (!error) {
        morvane::fuzz::checkRoundTrip(std::move(grid));
    }
    return 0;
}
