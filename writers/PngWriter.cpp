#include "writers/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>

#include "parallel/Workers.h"

namespace morvane::writers {

namespace {

// The image is compressed in strips of this many rows, each its own deflate stream ended on a byte
// boundary, so that the strips go to all the cores and their streams join into one. The strips
// depend on the image alone, so the bytes are the same for any number of threads.
constexpr std::int64_t stripRows = 32;
// Strips a core takes at a time. A strip of a 750 x 750 frame takes about 0.05 ms, and each thread
// keeps its compressor from strip to strip: with the threads started while the input was read, every
// strip is worth handing out.
constexpr std::int64_t stripsPerPiece = 1;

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

// One strip's deflate stream, where it lies in the room for all of them, and the Adler-32 of the
// bytes it compresses.
struct Strip {
    std::size_t offset = 0;
    std::size_t size = 0;
    uLong adler = 0;
};

// The frame's colours, when there are at most 256 of them: a frame of the surface has white and
// shades of green, so its PNG stores one palette index a pixel instead of three channels, a third
// of the bytes to compress. The palette is sorted, so the file depends on the image alone. It holds
// its tables in itself, so that a thread gathering a strip's colours takes nothing from the heap.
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
        if (count_ == maxColours) {
            return false;
        }
        slots_[slot] = rgb;
        colours_[count_++] = rgb;
        return true;
    }
    // Adds every colour of another palette; false once there would be more than 256.
    bool add(const Palette& other) {
        for (std::size_t i = 0; i < other.count_; ++i) {
            if (!add(other.colours_[i])) {
                return false;
            }
        }
        return true;
    }
    // Orders the colours and numbers them; index() then gives a colour's place.
    void seal() {
        std::sort(colours_.begin(), colours_.begin() + static_cast<std::ptrdiff_t>(count_));
        for (std::size_t i = 0; i < count_; ++i) {
            indices_[find(colours_[i])] = static_cast<unsigned char>(i);
        }
    }
    unsigned char index(std::uint32_t rgb) const { return indices_[find(rgb)]; }
    std::size_t size() const { return count_; }
    std::uint32_t colour(std::size_t i) const { return colours_[i]; }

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

    static std::array<std::uint32_t, slotCount> emptySlots() {
        std::array<std::uint32_t, slotCount> slots;
        slots.fill(empty);
        return slots;
    }

    std::uint32_t last_ = empty;
    std::size_t count_ = 0;
    std::array<std::uint32_t, maxColours> colours_{};
    std::array<std::uint32_t, slotCount> slots_ = emptySlots();
    std::array<unsigned char, slotCount> indices_{};
};

std::uint32_t rgbOf(platform::Colour c) {
    return c & 0x00FFFFFFu;
}

// How many of the count pixels from p on have the colour rgb. A frame is mostly runs of one colour,
// which are passed over eight pixels at a time.
std::size_t runOf(const platform::Colour* p, std::size_t count, std::uint32_t rgb) {
    std::size_t n = 0;
    for (; n + 8 <= count; n += 8) {
        std::uint32_t differ = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            differ |= p[n + k] ^ rgb;
        }
        if (rgbOf(differ) != 0) {
            break;
        }
    }
    while (n < count && rgbOf(p[n]) == rgb) {
        ++n;
    }
    return n;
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
            // Each run of a colour: its index less the one before, then zeros.
            unsigned char left = 0;
            for (std::size_t x = 0; x < width;) {
                const std::uint32_t rgb = rgbOf(in[x]);
                const unsigned char index = palette->index(rgb);
                *out++ = static_cast<unsigned char>(index - left);
                left = index;
                ++x;
                const std::size_t run = runOf(in + x, width - x, rgb);
                std::memset(out, 0, run);
                out += run;
                x += run;
            }
            continue;
        }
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
    }
    return static_cast<std::size_t>(out - rows);
}

// The frame's palette, gathered strip by strip on the cores, each piece's colours added to the
// whole in whatever order the pieces end: the palette is sorted, so that order does not show. False
// when the frame holds more than 256 colours.
bool gatherPalette(const platform::Window& window, std::int64_t strips, Palette& palette) {
    const auto width = static_cast<std::size_t>(window.width);
    const platform::Colour* pixels = window.pixels.data();
    std::mutex joining;
    bool tooMany = false;
    Workers::shared().forRange(strips, stripsPerPiece, [&](std::int64_t begin, std::int64_t end) {
        Palette mine;
        const std::size_t first = static_cast<std::size_t>(begin * stripRows) * width;
        const std::size_t last =
            static_cast<std::size_t>(std::min<std::int64_t>(window.height, end * stripRows)) * width;
        bool fits = true;
        for (std::size_t i = first; i < last && fits;) {
            const std::uint32_t rgb = rgbOf(pixels[i]);
            fits = mine.add(rgb);
            ++i;
            i += runOf(pixels + i, last - i, rgb);
        }
        const std::lock_guard<std::mutex> lock(joining);
        tooMany = tooMany || !fits || !palette.add(mine);
    });
    if (tooMany) {
        return false;
    }
    palette.seal();
    return true;
}

// Room for the deflate stream of size bytes, whatever zlib's parameters: zlib's own bound for any of
// them (a block it cannot shrink is stored), and the empty stored block of a sync flush.
std::size_t deflateRoom(std::size_t size) {
    return size + (size >> 3) + (size >> 8) + (size >> 9) + 4 + 16;
}

// What a thread needs to encode strips: a raw deflate stream and room for a strip's filtered rows.
// The calling thread allocates them all, in one block: a pool thread that allocated its own would
// first set up its own heap, and the system does that for one thread at a time (it took up to a
// millisecond a thread, while the strip it had taken waited). zlib takes its memory from the
// workspace's arena, and from the heap only if that ran out.
//
// Run-length matches only, at the fastest level: on flat colour they compress about as well as the
// full search, many times faster. They look one byte back only, so the hash table, cleared for every
// strip, is kept small (memory level 6); the window stays at 32 kB, so that a strip never slides it.
class Workspace {
public:
    static constexpr std::size_t arenaBytes = std::size_t{192} << 10;

    // memory holds arenaBytes for zlib, then the room for a strip's rows.
    explicit Workspace(unsigned char* memory) : arena_(memory), rows_(memory + arenaBytes) {}
    ~Workspace() {
        if (ready_) {
            deflateEnd(&stream_);
        }
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The stream, set up on first use; null when zlib cannot set it up.
    z_stream* stream() {
        if (!ready_ && !failed_) {
            stream_.zalloc = allocate;
            stream_.zfree = release;
            stream_.opaque = this;
            ready_ = deflateInit2(&stream_, 1, Z_DEFLATED, -15, 6, Z_RLE) == Z_OK;
            failed_ = !ready_;
        }
        return ready_ ? &stream_ : nullptr;
    }
    unsigned char* rows() const { return rows_; }

private:
    static voidpf allocate(voidpf opaque, uInt items, uInt size) {
        auto* self = static_cast<Workspace*>(opaque);
        const std::size_t bytes = (std::size_t{items} * size + 15) & ~std::size_t{15};
        if (bytes <= arenaBytes - self->used_) {
            unsigned char* at = self->arena_ + self->used_;
            self->used_ += bytes;
            return at;
        }
        return std::malloc(std::size_t{items} * size);
    }
    static void release(voidpf opaque, voidpf address) {
        auto* self = static_cast<Workspace*>(opaque);
        const auto* at = static_cast<unsigned char*>(address);
        if (at < self->arena_ || at >= self->arena_ + arenaBytes) {
            std::free(address);
        }
    }

    unsigned char* arena_;
    unsigned char* rows_;
    std::size_t used_ = 0;
    z_stream stream_{};
    bool ready_ = false;
    bool failed_ = false;
};

// Workspaces for the strips' pieces, each used by one piece at a time: as many as the pool runs
// pieces at once (or as there are pieces), so that one is always free when a piece takes one.
class Workspaces {
public:
    Workspaces(std::size_t count, std::size_t rowsBytes)
        : bytes_((Workspace::arenaBytes + rowsBytes + 63) & ~std::size_t{63}),
          memory_(new unsigned char[count * bytes_]) {
        spaces_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            spaces_.push_back(std::make_unique<Workspace>(memory_.get() + i * bytes_));
            free_.push_back(spaces_.back().get());
        }
    }
    Workspace* take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        Workspace* space = free_.back();
        free_.pop_back();
        return space;
    }
    void give(Workspace* space) {
        const std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(space);
    }

private:
    std::size_t bytes_;
    std::unique_ptr<unsigned char[]> memory_;  // not cleared: only what zlib and the filter write is read
    std::vector<std::unique_ptr<Workspace>> spaces_;
    std::vector<Workspace*> free_;
    std::mutex mutex_;
};

// Compresses the filtered rows into a raw deflate stream at out that ends on a byte boundary (a
// sync flush), or, for the image's last strip, with the final block. False when zlib fails.
bool deflateStrip(z_stream& stream, const unsigned char* rows, std::size_t size, bool last,
                  unsigned char* out, Strip& strip) {
    if (deflateReset(&stream) != Z_OK) {
        return false;
    }
    const std::size_t room = deflateRoom(size);
    stream.next_in = const_cast<unsigned char*>(rows);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out;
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
        const auto stripBytes = static_cast<std::size_t>(stripRows * rowBytes);
        const std::size_t room = deflateRoom(stripBytes);
        std::vector<Strip> parts(static_cast<std::size_t>(strips));
        std::vector<unsigned char> failed(static_cast<std::size_t>(strips), 0);
        // Not cleared: a strip of flat colour compresses to a small part of its room, and only the
        // part written is ever touched.
        const std::unique_ptr<unsigned char[]> deflated(
            new unsigned char[static_cast<std::size_t>(strips) * room]);
        Workers& workers = Workers::shared();
        const std::int64_t pieces = (strips + stripsPerPiece - 1) / stripsPerPiece;
        Workspaces spaces(static_cast<std::size_t>(std::min<std::int64_t>(pieces, workers.threadCount())),
                          stripBytes);
        workers.forRange(strips, stripsPerPiece, [&](std::int64_t begin, std::int64_t end) {
            Workspace* space = spaces.take();
            z_stream* stream = space->stream();
            for (std::int64_t k = begin; k < end; ++k) {
                Strip& strip = parts[static_cast<std::size_t>(k)];
                strip.offset = static_cast<std::size_t>(k) * room;
                const std::size_t size = filterRows(window, indexed ? &palette : nullptr, k * stripRows,
                                                    std::min(height, (k + 1) * stripRows), space->rows());
                if (stream == nullptr || !deflateStrip(*stream, space->rows(), size, k == strips - 1,
                                                       deflated.get() + strip.offset, strip)) {
                    failed[static_cast<std::size_t>(k)] = 1;
                }
            }
            spaces.give(space);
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
            for (std::size_t i = 0; i < palette.size(); ++i) {
                const std::uint32_t rgb = palette.colour(i);
                const unsigned char entry[3] = {platform::redOf(rgb), platform::greenOf(rgb),
                                                platform::blueOf(rgb)};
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
            putChunk(bytes, "IDAT",
                     {{zlibHeader, k == 0 ? 2u : 0u},
                      {deflated.get() + strip.offset, strip.size},
                      {trailer, trailerSize}});
        }
        putChunk(bytes, "IEND", {});
    } catch (const std::bad_alloc&) {
        bytes = {};
        reason = "not enough memory to encode the image";
        return false;
    }
    return true;
}

}  // namespace morvane::writers
