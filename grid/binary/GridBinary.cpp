/*
 * Turns a grid, its light and its colours' place into one run of bytes and back. Writing appends
 * the fields in a fixed order, and reading finds them by offset, so a change to the layout must be
 * made on both sides. Nothing in the bytes says whether a place follows the heights: the reader
 * tells it from the total length alone.
 */
#include "grid/binary/GridBinary.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

namespace morvane::grid {

namespace {

static_assert(std::endian::native == std::endian::little, "the page reads its numbers little-endian");

// Copies the value's bytes in the machine's own order, which the assertion above holds to
// little-endian.
template <class T>
void append(std::vector<unsigned char>& bytes, T value) {
    unsigned char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.insert(bytes.end(), std::begin(raw), std::end(raw));
}

// Copied rather than read through a cast pointer, as the bytes need not be aligned for T. The
// caller checks that enough of them remain.
template <class T>
T readAt(const unsigned char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

HeightScale scaleOf(ColourMap map, const ColourPlace& place) {
    return HeightScale{map, place.range, map == ColourMap::Terrain ? place.seaLevel : std::nullopt};
}

std::vector<unsigned char> gridBinary(const HeightGrid& grid, Point3 light,
                                      const std::optional<ColourPlace>& place) {
    // A grid with either count at 0 or below is written as 0 x 0, so a negative count never
    // reaches the unsigned fields.
    const std::int64_t rows = grid.empty() ? 0 : grid.rows;
    const std::int64_t cols = grid.empty() ? 0 : grid.cols;
    const auto heights = static_cast<std::size_t>(rows * cols);
    std::vector<unsigned char> bytes;
    bytes.reserve(gridBinaryHeader + heights * sizeof(double) + (place ? gridBinaryPlace : 0));
    append(bytes, light.x);
    append(bytes, light.y);
    append(bytes, light.z);
    append(bytes, static_cast<std::uint32_t>(rows));
    append(bytes, static_cast<std::uint32_t>(cols));
    const auto* first = reinterpret_cast<const unsigned char*>(grid.heights.data());
    bytes.insert(bytes.end(), first, first + heights * sizeof(double));
    // Cells without data go as NaN: the page leaves their triangles out, as the picture does.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN goes over the copied bytes only; the grid keeps its filled heights.
    for (std::size_t k = 0; k < grid.voids.size() && k < heights; ++k) {
        if (grid.voids[k] != 0) {
            std::memcpy(bytes.data() + gridBinaryHeader + k * sizeof(double), &nan, sizeof nan);
        }
    }
    if (place) {
        append(bytes, place->range.lowest);
        append(bytes, place->range.highest);
        append(bytes, place->seaLevel.value_or(nan));
    }
    return bytes;
}

Error gridOfBinary(const unsigned char* bytes, std::int64_t length, HeightGrid& grid,
                   std::optional<ColourPlace>& place) {
    constexpr auto header = static_cast<std::int64_t>(gridBinaryHeader);
    if (bytes == nullptr || length < header) {
        return Error("the view's heights are cut short");
    }
    const auto rows = static_cast<std::int64_t>(readAt<std::uint32_t>(bytes + 24));
    const auto cols = static_cast<std::int64_t>(readAt<std::uint32_t>(bytes + 28));
    // The counts are checked against the bytes there are before they are multiplied.
    const std::int64_t available = (length - header) / 8;
    // Dividing first keeps rows * cols * 8 from overflowing on counts that are too large. For 2 x
    // 3 in 80 bytes, 6 heights are available and 3 is not above 6 / 2, so the heights take 48
    // bytes; -1 marks counts that cannot fit.
    const std::int64_t heightBytes = rows != 0 && cols > available / rows ? -1 : rows * cols * 8;
    // The same 2 x 3 grid is 32 + 48 = 80 bytes without a place and 104 with one; any other length
    // is refused.
    const bool withPlace =
        heightBytes >= 0 && header + heightBytes + static_cast<std::int64_t>(gridBinaryPlace) == length;
    if (heightBytes < 0 || (header + heightBytes != length && !withPlace)) {
        return Error("the view's heights do not match their counts " + std::to_string(rows) + " x " +
                     std::to_string(cols));
    }
    // Replaced only once the lengths agree, so a refusal leaves the caller's grid and place as
    // they were. Voids start empty: cells without data are now known by their NaN heights alone.
    grid = HeightGrid{};
    grid.rows = rows;
    grid.cols = cols;
    grid.sourceRows = rows;
    grid.sourceCols = cols;
    grid.light = Point3{readAt<double>(bytes), readAt<double>(bytes + 8), readAt<double>(bytes + 16)};
    grid.heights.resize(static_cast<std::size_t>(rows * cols));
    std::memcpy(grid.heights.data(), bytes + header, static_cast<std::size_t>(heightBytes));
    place.reset();
    if (withPlace) {
        const unsigned char* at = bytes + header + heightBytes;
        const double sea = readAt<double>(at + 16);
        place = ColourPlace{{readAt<double>(at), readAt<double>(at + 8)},
                            std::isnan(sea) ? std::nullopt : std::optional<double>(sea)};
    }
    return Error{};
}

}  // namespace morvane::grid
