// The matrix text and CSV reader on any bytes: it reads them or refuses them with a message, and
// whatever grid it reads (reduced on the way when a limit is given) survives --write-dat's round
// trip bit for bit.
//
// The first byte chooses how: its low bit CSV or matrix text; its next bits, when not all zero, a
// --max-grid of 1 to 7 rows and 1 to 15 columns, so the reduction runs too. The file is the rest.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "fuzz/FuzzInput.h"
#include "fuzz/RoundTrip.h"
#include "readers/text/MatrixTextReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return -1;
    }
    const bool csv = (data[0] & 1) != 0;
    std::ostream quiet(nullptr);  // the progress line goes nowhere
    morvane::readers::ReadSettings settings;
    settings.err = &quiet;
    const int limitRows = (data[0] >> 1) & 7;
    const int limitCols = (data[0] >> 4) & 15;
    if (limitRows != 0 && limitCols != 0) {
        settings.maxGrid = morvane::grid::GridLimit{limitRows, limitCols};
    }
    morvane::fuzz::InputFile file(data + 1, size - 1);
    morvane::readers::InputFile input;
    if (const morvane::Error error = input.open(file.path())) {
        std::fprintf(stderr, "the input did not open: %s\n", error.message().c_str());
        std::abort();
    }
    morvane::grid::HeightGrid grid;
    if (morvane::readers::readMatrixText(input, csv, settings, grid)) {
        return 0;
    }
    if (settings.maxGrid && (grid.rows > settings.maxGrid->rows || grid.cols > settings.maxGrid->cols)) {
        std::fprintf(stderr, "a grid larger than its limit\n");
        std::abort();
    }
    morvane::fuzz::checkRoundTrip(std::move(grid));
    return 0;
}
