#include "render/InputReader.h"

#include "render/InputFile.h"
#include "render/SurfaceFileReader.h"

namespace morvane::render {

bool readInput(const Options& options, HeightGrid& grid, std::string& error) {
    InputFile input;
    if (!input.open(options.input, error)) {
        return false;
    }
    return readSurfaceFile(input, grid, error);
}

}  // namespace morvane::render
