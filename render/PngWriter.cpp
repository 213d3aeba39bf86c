#include "render/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "parallel/Workers.h"

namespace morvane::render {

namespace {

// The image is compressed in strips of this many rows, each its own deflate stream ended on a byte
// boundary, so that the strips go to all the cores and their streams join into one. The strips
// depend on the image alone, so the bytes are the same for any number of threads.
constexpr std::int64_t stripRows = 32;
// Strips a core takes at a time: each piece sets up one compressor and resets it between strips. A
// strip of a 750 x 750 frame takes about 0.1 ms; a thread pays for itself from a few of them on.
constexpr std::int64_t stripsPerPiece = 4;

void putBigEndian(std::vector<unsigned char>& out, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    out.insert(out.end(), b, b + 4);
}

// A chunk of the given type whose data is the pieces one after another: its length, type, data, and
// the CRC of type and data. Strips are far below the 2^31 - 1 bytes a chunk may hold.
struct Bytes {
    const unsigned char* data;
    std::size_t size;
};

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

// One strip's deflate stream, and the Adler-32 of the bytes it compresses. The room is left
// uninitialised: a strip of flat colour compresses to a small part of its bound, and only the
// part written is ever touched.
struct Strip {
    std::unique_ptr<unsigned char[]> deflated;
    std::size_t size = 0;
    uLong adler = 0;
};

// The frame's colours, when there are at most 256 of them: a frame of the surface has white and
// shades of green, so its PNG stores one palette index a pixel instead of three channels, a third
// of the bytes to compress. The palette is sorted, so the file depends on the image alone.
class Palette {
public:
    static constexpr std::size_t maxColours = 256;

    // Adds the colour; false once there would be more than 256.
    bool add(std::uint32_t rgb) {
        if (rgb == last_) {
            return true;
        }
        last_ = rgb;
        std::size_t slot = find(rgb);
        if (slots_[slot] == rgb) {
            return true;
        }
        if (colours_.size() == maxColours) {
            return false;
        }
        slots_[slot] = rgb;
        colours_.push_back(rgb);
        return true;
    }
    // Orders the colours and numbers them; index() then gives a colour's place.
    void seal() {
        std::sort(colours_.begin(), colours_.end());
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            indices_[find(colours_[i])] = static_cast<unsigned char>(i);
        }
    }
    unsigned char index(std::uint32_t rgb) const { return indices_[find(rgb)]; }
    const std::vector<std::uint32_t>& colours() const { return colours_; }

private:
    static constexpr std::uint32_t empty = 0xFFFFFFFFu;  // no 24-bit colour
    static constexpr std::size_t slotCount = 1024;       // a table a quarter full at most

    std::size_t find(std::uint32_t rgb) const {
        std::size_t slot = (rgb * 2654435761u) >> 22;
        while (slots_[slot] != empty && slots_[slot] != rgb) {
            slot = (slot + 1) % slotCount;
        }
        return slot;
    }

    std::uint32_t last_ = empty;
    std::vector<std::uint32_t> colours_;
    std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(slotCount, empty);
    std::vector<unsigned char> indices_ = std::vector<unsigned char>(slotCount, 0);
};

std::uint32_t rgbOf(platform::Colour c) {
    return c & 0x00FFFFFFu;
}

// Every row with the Sub filter: a byte minus the same byte of the pixel to its left. A frame is
// runs of flat colour, which become runs of zeros, the cheapest input for run-length deflate. With
// a palette each pixel is its index, otherwise its red, green and blue.
std::size_t filterRows(const platform::Window& window, const Palette* palette, std::int64_t first,
                       std::int64_t last, unsigned char* rows) {
    const auto width = static_cast<std::size_t>(window.width);
    unsigned char* out = rows;
    for (std::int64_t y = first; y < last; ++y) {
        const platform::Colour* in = window.pixels.data() + static_cast<std::size_t>(y) * width;
        *out++ = 1;  // Sub
        if (palette != nullptr) {
            unsigned char left = 0;
            std::uint32_t lastColour = 0xFFFFFFFFu;
            unsigned char lastIndex = 0;
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint32_t rgb = rgbOf(in[x]);
                if (rgb != lastColour) {
                    lastColour = rgb;
                    lastIndex = palette->index(rgb);
                }
                *out++ = static_cast<unsigned char>(lastIndex - left);
                left = lastIndex;
            }
            continue;
        }
        unsigned char r0 = 0;
        unsigned char g0 = 0;
        unsigned char b0 = 0;
        for (std::size_t x = 0; x < width; ++x) {
            const platform::Colour c = in[x];
            const auto r = static_cast<unsigned char>(c & 0xFF);
            const auto g = static_cast<unsigned char>((c >> 8) & 0xFF);
            const auto b = static_cast<unsigned char>((c >> 16) & 0xFF);
            out[0] = static_cast<unsigned char>(r - r0);
            out[1] = static_cast<unsigned char>(g - g0);
            out[2] = static_cast<unsigned char>(b - b0);
            out += 3;
            r0 = r;
            g0 = g;
            b0 = b;
        }
    }
    return static_cast<std::size_t>(out - rows);
}

// The frame's palette, gathered strip by strip on the cores; false when it holds more than 256
// colours.
bool gatherPalette(const platform::Window& window, std::int64_t strips, Palette& palette) {
    const auto width = static_cast<std::size_t>(window.width);
    std::vector<Palette> found(static_cast<std::size_t>(strips));
    std::vector<unsigned char> tooMany(static_cast<std::size_t>(strips), 0);
    Workers::shared().forRange(strips, stripsPerPiece, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t k = begin; k < end; ++k) {
            const std::size_t first = static_cast<std::size_t>(k * stripRows) * width;
            const std::size_t last =
                static_cast<std::size_t>(std::min<std::int64_t>(window.height, (k + 1) * stripRows)) * width;
            Palette& mine = found[static_cast<std::size_t>(k)];
            for (std::size_t i = first; i < last; ++i) {
                if (!mine.add(rgbOf(window.pixels[i]))) {
                    tooMany[static_cast<std::size_t>(k)] = 1;
                    break;
                }
            }
        }
    });
    if (std::find(tooMany.begin(), tooMany.end(), 1) != tooMany.end()) {
        return false;
    }
    for (const Palette& strip : found) {
        for (const std::uint32_t rgb : strip.colours()) {
            if (!palette.add(rgb)) {
                return false;
            }
        }
    }
    palette.seal();
    return true;
}

// A raw deflate stream's state, ended however the piece that made it ends. Run-length matches
// only, at the fastest level: on flat colour they compress about as well as the full search, many
// times faster.
struct Deflater {
    z_stream stream{};
    bool ready = false;
    Deflater() { ready = deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_RLE) == Z_OK; }
    ~Deflater() {
        if (ready) {
            deflateEnd(&stream);
        }
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

// Compresses the filtered rows into a raw deflate stream that ends on a byte boundary (a sync
// flush), or, for the image's last strip, with the final block. False when zlib fails.
bool deflateStrip(z_stream& stream, const unsigned char* rows, std::size_t size, bool last, Strip& strip) {
    if (deflateReset(&stream) != Z_OK) {
        return false;
    }
    // A sync flush adds an empty stored block of five bytes to the bound.
    const std::size_t room = deflateBound(&stream, static_cast<uLong>(size)) + 16;
    strip.deflated.reset(new unsigned char[room]);
    stream.next_in = const_cast<unsigned char*>(rows);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = strip.deflated.get();
    stream.avail_out = static_cast<uInt>(room);
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0) {
        return false;
    }
    strip.size = room - stream.avail_out;
    strip.adler = adler32(adler32(0, nullptr, 0), rows, static_cast<uInt>(size));
    return true;
}

}  // namespace

int pngEncodingThreads(std::int32_t height) {
    const std::int64_t strips = (std::max<std::int64_t>(height, 0) + stripRows - 1) / stripRows;
    return static_cast<int>(std::min<std::int64_t>((strips + stripsPerPiece - 1) / stripsPerPiece, 1 << 16));
}

bool encodePng(const platform::Window& window, std::vector<unsigned char>& bytes, std::string& reason) {
    bytes.clear();
    const std::int64_t height = window.height;
    const std::int64_t strips = (height + stripRows - 1) / stripRows;
    // zlib counts a strip's bytes in 32 bits, and so does a chunk's length.
    if (window.width <= 0 || height <= 0 ||
        stripRows * (1 + 3 * std::int64_t{window.width}) > (std::int64_t{1} << 30)) {
        reason = "a frame of this size cannot be encoded";
        return false;
    }
    try {
        Palette palette;
        const bool indexed = gatherPalette(window, strips, palette);
        const std::int64_t rowBytes = 1 + (indexed ? 1 : 3) * std::int64_t{window.width};
        std::vector<Strip> parts(static_cast<std::size_t>(strips));
        std::vector<unsigned char> failed(static_cast<std::size_t>(strips), 0);
        Workers::shared().forRange(strips, stripsPerPiece, [&](std::int64_t begin, std::int64_t end) {
            Deflater deflater;
            if (!deflater.ready) {
                std::fill(failed.begin() + begin, failed.begin() + end, 1);
                return;
            }
            const std::unique_ptr<unsigned char[]> rows(
                new unsigned char[static_cast<std::size_t>(stripRows * rowBytes)]);
            for (std::int64_t k = begin; k < end; ++k) {
                const std::size_t size = filterRows(window, indexed ? &palette : nullptr, k * stripRows,
                                                    std::min(height, (k + 1) * stripRows), rows.get());
                if (!deflateStrip(deflater.stream, rows.get(), size, k == strips - 1,
                                  parts[static_cast<std::size_t>(k)])) {
                    failed[static_cast<std::size_t>(k)] = 1;
                }
            }
        });
        if (std::find(failed.begin(), failed.end(), 1) != failed.end()) {
            reason = "zlib could not compress the image";
            return false;
        }

        std::size_t size = 8 + 25 + 12 + 3 * Palette::maxColours + 12 + 12 + 6;
        for (const Strip& strip : parts) {
            size += strip.size + 12;
        }
        bytes.reserve(size);
        static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        bytes.insert(bytes.end(), signature, signature + 8);
        std::vector<unsigned char> header;
        putBigEndian(header, static_cast<std::uint32_t>(window.width));
        putBigEndian(header, static_cast<std::uint32_t>(window.height));
        // 8 bits a channel (or an index), RGB or indexed colour, deflate, the adaptive filters, no
        // interlace.
        const unsigned char format[5] = {8, static_cast<unsigned char>(indexed ? 3 : 2), 0, 0, 0};
        header.insert(header.end(), format, format + 5);
        putChunk(bytes, "IHDR", {{header.data(), header.size()}});
        if (indexed) {
            std::vector<unsigned char> entries;
            for (const std::uint32_t rgb : palette.colours()) {
                const unsigned char entry[3] = {static_cast<unsigned char>(rgb & 0xFF),
                                                static_cast<unsigned char>((rgb >> 8) & 0xFF),
                                                static_cast<unsigned char>((rgb >> 16) & 0xFF)};
                entries.insert(entries.end(), entry, entry + 3);
            }
            putChunk(bytes, "PLTE", {{entries.data(), entries.size()}});
        }

        // One zlib stream over the image data: its header, the strips' deflate streams in order,
        // and the Adler-32 of everything, combined from the strips'. One IDAT chunk a strip.
        uLong adler = adler32(0, nullptr, 0);
        for (std::int64_t k = 0; k < strips; ++k) {
            const std::int64_t rows = std::min(height, (k + 1) * stripRows) - k * stripRows;
            adler = adler32_combine(adler, parts[static_cast<std::size_t>(k)].adler,
                                    static_cast<z_off_t>(rows * rowBytes));
        }
        for (std::int64_t k = 0; k < strips; ++k) {
            Strip& strip = parts[static_cast<std::size_t>(k)];
            // The first chunk opens the stream: deflate with a window of at most 32 kB, the fastest
            // compression, no preset dictionary.
            static constexpr unsigned char zlibHeader[2] = {0x78, 0x01};
            unsigned char trailer[4] = {};
            std::size_t trailerSize = 0;
            if (k == strips - 1) {
                trailer[0] = static_cast<unsigned char>(adler >> 24);
                trailer[1] = static_cast<unsigned char>(adler >> 16);
                trailer[2] = static_cast<unsigned char>(adler >> 8);
                trailer[3] = static_cast<unsigned char>(adler);
                trailerSize = 4;
            }
            putChunk(
                bytes, "IDAT",
                {{zlibHeader, k == 0 ? 2u : 0u}, {strip.deflated.get(), strip.size}, {trailer, trailerSize}});
            strip.deflated.reset();
        }
        putChunk(bytes, "IEND", {});
    } catch (const std::bad_alloc&) {
        bytes = {};
        reason = "not enough memory to encode the image";
        return false;
    }
    return true;
}

}  // namespace morvane::render
