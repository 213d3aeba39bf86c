/*
 * Reads only the leading numbers of a surface data file from memory, three reals and two counts,
 * so that a fuzz target can judge the declared size without building the grid.
 */
#include "fuzz/FuzzInput.h"

#include <cstdio>

#include "numbers/NumberReader.h"

namespace morvane::fuzz {

std::int64_t declaredPoints(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (file == nullptr) {
        return -1;
    }
    NumberReader reader(file);
    double light = 0;
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    const bool read = reader.readReal(light) && reader.readReal(light) && reader.readReal(light) &&
                      reader.readInt(rows) && reader.readInt(cols);
    std::fclose(file);
    if (!read) {
        return -1;
    }
    // Widened before multiplying: 65536 x 65536 does not fit in 32 bits. A zero or negative count
    // gives 0, not -1.
    return rows > 0 && cols > 0 ? std::int64_t{rows} * cols : 0;
}

}  // namespace morvane::fuzz
