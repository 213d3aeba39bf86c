#include "writers/png/PngWriter.h"

#include <algorithm>
#include <new>

#include "writers/png/Palette.h"
#include "writers/png/PngChunks.h"
#include "writers/png/PngStrips.h"

namespace morvane::writers {

namespace {

// zlib counts a strip's bytes in 32 bits, and so does a chunk's length.
bool encodable(const platform::Window& window) {
    return window.width > 0 && window.height > 0 &&
           pngStripRows * (1 + 3 * std::int64_t{window.width}) <= (std::int64_t{1} << 30);
}

// The frame's palette, numbered by value so that the file depends on the image alone (its counts
// of pixels are not used); null when the frame has more than 256 colours and is stored as RGB.
const Palette* indexedColours(const platform::Window& window, const DeflatedStrips& strips,
                              Palette& palette) {
    if (!strips.gatherColours(window, palette)) {
        return nullptr;
    }
    palette.number(Palette::Order::ByValue);
    return &palette;
}

}  // namespace

int pngEncodingThreads(std::int32_t height) {
    const std::int64_t strips = (std::max<std::int64_t>(height, 0) + pngStripRows - 1) / pngStripRows;
    return static_cast<int>(
        std::min<std::int64_t>((strips + pngStripsPerPiece - 1) / pngStripsPerPiece, 1 << 16));
}

Error encodePng(const platform::Window& window, std::vector<unsigned char>& bytes) {
    bytes.clear();
    if (!encodable(window)) {
        return Error("a frame of this size cannot be encoded");
    }
    try {
        DeflatedStrips strips;
        strips.findRepeats(window);
        Palette palette;
        const Palette* indexed = indexedColours(window, strips, palette);
        if (!strips.compress(window, indexed)) {
            return Error("zlib could not compress the image");
        }
        assemblePng(window, indexed, strips, bytes);
    } catch (const std::bad_alloc&) {
        bytes = {};
        return Error("not enough memory to encode the image");
    }
    return Error{};
}

}  // namespace morvane::writers
