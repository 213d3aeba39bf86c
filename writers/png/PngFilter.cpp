/*
 * Writes image rows as Sub-filtered bytes, one row straight after another. Each row function
 * returns the position after its last byte, where the next row begins, and the final position
 * gives the size. Calls share no mutable state, so threads can filter different strips into
 * separate buffers.
 */
#include "writers/png/PngFilter.h"

#include <cstring>

namespace morvane::writers {

namespace {

constexpr unsigned char subFilter = 1;

// Each run of a colour: its index less the one before, then zeros.
unsigned char* filterIndexedRow(const platform::Colour* in, std::size_t width, const Palette& palette,
                                unsigned char* out) {
    unsigned char left = 0;
    for (std::size_t x = 0; x < width;) {
        const platform::Colour colour = platform::channelsOf(in[x]);
        // The colour must be in the palette: the lookup reports no miss.
        const unsigned char index = palette.index(colour);
        *out++ = static_cast<unsigned char>(index - left);
        left = index;
        ++x;
        const std::size_t run = runOf(in + x, width - x, colour);
        // The first pixel carries the change, modulo 256: indices 5, 5, 5, 2 become 5, 0, 0, 253.
        std::memset(out, 0, run);
        out += run;
        x += run;
    }
    return out;
}

unsigned char* filterRgbRow(const platform::Colour* in, std::size_t width, unsigned char* out) {
    // The pixel before a row's first counts as zero, so no row depends on another.
    unsigned char r0 = 0;
    unsigned char g0 = 0;
    unsigned char b0 = 0;
    for (std::size_t x = 0; x < width; ++x) {
        const platform::Colour c = in[x];
        const unsigned char r = platform::redOf(c);
        const unsigned char g = platform::greenOf(c);
        const unsigned char b = platform::blueOf(c);
        out[0] = static_cast<unsigned char>(r - r0);
        out[1] = static_cast<unsigned char>(g - g0);
        out[2] = static_cast<unsigned char>(b - b0);
        out += 3;
        r0 = r;
        g0 = g;
        b0 = b;
    }
    return out;
}

}  // namespace

// Needs room for 1 + width bytes a row with a palette, otherwise 1 + 3 * width.
std::size_t filterPngRows(const platform::Window& window, const Palette* palette, std::int64_t first,
                          std::int64_t last, unsigned char* rows) {
    const auto width = static_cast<std::size_t>(window.width);
    unsigned char* out = rows;
    for (std::int64_t y = first; y < last; ++y) {
        const platform::Colour* in = window.pixels.data() + static_cast<std::size_t>(y) * width;
        *out++ = subFilter;
        out = palette != nullptr ? filterIndexedRow(in, width, *palette, out) : filterRgbRow(in, width, out);
    }
    return static_cast<std::size_t>(out - rows);
}

}  // namespace morvane::writers
