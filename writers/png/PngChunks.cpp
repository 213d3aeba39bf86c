#include "writers/png/PngChunks.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <initializer_list>

namespace morvane::writers {

namespace {

using Bytes = DeflatedStrips::Bytes;

// PNG's and zlib's order of a 32-bit number's bytes: the most significant first.
std::array<unsigned char, 4> bigEndian(std::uint32_t v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

void putBigEndian(std::vector<unsigned char>& out, std::uint32_t v) {
    const std::array<unsigned char, 4> b = bigEndian(v);
    out.insert(out.end(), b.begin(), b.end());
}

// A chunk of the given type whose data is the pieces one after another: its length, type, data, and
// the CRC of type and data. Strips are far below the 2^31 - 1 bytes a chunk may hold.
void putChunk(std::vector<unsigned char>& out, const char (&type)[5], std::initializer_list<Bytes> pieces) {
    std::size_t length = 0;
    for (const Bytes& piece : pieces) {
        length += piece.size;
    }
    putBigEndian(out, static_cast<std::uint32_t>(length));
    const auto* name = reinterpret_cast<const unsigned char*>(type);
    out.insert(out.end(), name, name + 4);
    uLong crc = crc32(0, name, 4);
    for (const Bytes& piece : pieces) {
        if (piece.size > 0) {
            out.insert(out.end(), piece.data, piece.data + piece.size);
            crc = crc32(crc, piece.data, static_cast<uInt>(piece.size));
        }
    }
    putBigEndian(out, static_cast<std::uint32_t>(crc));
}

void putHeader(std::vector<unsigned char>& out, const platform::Window& window, bool indexed) {
    std::vector<unsigned char> header;
    putBigEndian(header, static_cast<std::uint32_t>(window.width));
    putBigEndian(header, static_cast<std::uint32_t>(window.height));
    // 8 bits a channel (or an index), RGB or indexed colour, deflate, the adaptive filters, no
    // interlace.
    const unsigned char format[5] = {8, static_cast<unsigned char>(indexed ? 3 : 2), 0, 0, 0};
    header.insert(header.end(), format, format + 5);
    putChunk(out, "IHDR", {{header.data(), header.size()}});
}

void putPalette(std::vector<unsigned char>& out, const Palette& palette) {
    std::vector<unsigned char> entries;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const platform::Colour c = palette.colour(i);
        const unsigned char entry[3] = {platform::redOf(c), platform::greenOf(c), platform::blueOf(c)};
        entries.insert(entries.end(), entry, entry + 3);
    }
    putChunk(out, "PLTE", {{entries.data(), entries.size()}});
}

// One zlib stream over the image data, one IDAT chunk a strip: the stream's header in the first,
// the strips' deflate streams in order, and the Adler-32 of everything after the last.
void putImageData(std::vector<unsigned char>& out, const DeflatedStrips& strips) {
    // Deflate with a window of at most 32 kB, the fastest compression, no preset dictionary.
    static constexpr unsigned char zlibHeader[2] = {0x78, 0x01};
    const std::array<unsigned char, 4> trailer = bigEndian(strips.adler());
    const std::int64_t last = strips.count() - 1;
    for (std::int64_t k = 0; k <= last; ++k) {
        putChunk(out, "IDAT",
                 {{zlibHeader, k == 0 ? sizeof zlibHeader : 0},
                  strips.strip(k),
                  {trailer.data(), k == last ? trailer.size() : 0}});
    }
}

}  // namespace

void assemblePng(const platform::Window& window, const Palette* palette, const DeflatedStrips& strips,
                 std::vector<unsigned char>& bytes) {
    // The signature, the header, the largest palette, the end, the zlib stream's header and
    // trailer, and the strips: each chunk has 12 bytes besides its data.
    std::size_t size = 8 + (12 + 13) + (12 + 3 * Palette::maxColours) + 12 + 2 + 4;
    for (std::int64_t k = 0; k < strips.count(); ++k) {
        size += strips.strip(k).size + 12;
    }
    bytes.reserve(bytes.size() + size);
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bytes.insert(bytes.end(), signature, signature + 8);
    putHeader(bytes, window, palette != nullptr);
    if (palette != nullptr) {
        putPalette(bytes, *palette);
    }
    putImageData(bytes, strips);
    putChunk(bytes, "IEND", {});
}

}  // namespace morvane::writers
