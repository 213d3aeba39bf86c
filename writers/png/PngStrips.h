#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/raster/RasterWindow.h"
#include "writers/png/Palette.h"

namespace morvane::writers {

// The image is compressed in strips of this many rows, each its own deflate stream ended on a byte
// boundary, so that the strips go to all the cores and their streams join into one. The strips
// depend on the image alone, so the bytes are the same for any number of threads.
inline constexpr std::int64_t pngStripRows = 32;
// Strips a core takes at a time. Each thread keeps its compressor from strip to strip, and the
// threads are started while the input is read: every strip is worth handing out.
inline constexpr std::int64_t pngStripsPerPiece = 1;

// The frame's filtered rows (see PngFilter.h), compressed strip by strip on the cores: each strip a
// raw deflate stream that ends on a byte boundary (a sync flush), the last one with the final
// block, so that, in order, they are one stream. A stream depends on its strip's bytes alone, so a
// whole strip of one colour (the white around a surface) is compressed once, and its repeats take
// the same stream.
class DeflatedStrips {
public:
    struct Bytes {
        const unsigned char* data;
        std::size_t size;
    };

    // Finds the whole strips of one colour that repeat an earlier one, and so which strips are to be
    // compressed. Called first; throws std::bad_alloc when memory runs out.
    void findRepeats(const platform::Window& window);
    // The frame's palette (not yet numbered), gathered from the strips that are compressed, which
    // hold every colour of those they repeat; false when it has more than 256 colours. Its counts
    // of pixels leave out the repeats.
    bool gatherColours(const platform::Window& window, Palette& palette) const;
    // Compresses the frame, a pixel as its index when the palette (numbered) is given; false when
    // zlib fails. Throws std::bad_alloc when memory runs out.
    bool compress(const platform::Window& window, const Palette* palette);

    std::int64_t count() const { return static_cast<std::int64_t>(strips_.size()); }
    Bytes strip(std::int64_t k) const {
        const Strip& s = strips_[static_cast<std::size_t>(k)];
        return {deflated_.get() + s.offset, s.size};
    }
    // The Adler-32 of every filtered byte of the frame, combined from the strips'.
    std::uint32_t adler() const { return adler_; }

private:
    // One strip's deflate stream, where it lies in the room for all of them, and the size and the
    // Adler-32 of the filtered bytes it compresses.
    struct Strip {
        std::size_t offset = 0;
        std::size_t size = 0;
        std::size_t filtered = 0;
        std::uint32_t adler = 0;
    };

    // A strip whose stream is that of an earlier one: a whole strip of the same colour.
    struct Repeat {
        std::int64_t strip;
        std::int64_t of;
    };

    std::vector<Strip> strips_;
    std::vector<Repeat> repeats_;
    std::vector<std::int64_t> compressed_;  // the strips that are not repeats, in order
    // Not cleared: a strip of flat colour compresses to a small part of its room, and only the part
    // written is ever touched.
    std::unique_ptr<unsigned char[]> deflated_;
    std::uint32_t adler_ = 0;
};

}  // namespace morvane::writers
