#include "writers/png/PngStrips.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "parallel/Workers.h"
#include "writers/png/PngFilter.h"

namespace morvane::writers {

namespace {

// Room for the deflate stream of size bytes, whatever zlib's parameters: zlib's own bound for any of
// them (a block it cannot shrink is stored), and the empty stored block of a sync flush.
std::size_t deflateRoom(std::size_t size) {
    return size + (size >> 3) + (size >> 8) + (size >> 9) + 4 + 16;
}

// What a thread needs to encode strips: a raw deflate stream and room for a strip's filtered rows.
// The calling thread allocates them all, in one block: a pool thread that allocated its own would
// first set up its own heap, and the system does that for one thread at a time, while the strip it
// had taken waited. zlib takes its memory from the workspace's arena, and from the heap only if that
// ran out.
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
// sync flush), or, for the image's last strip, with the final block; returns the stream's size, or
// 0 when zlib fails (a stream is never empty).
std::size_t deflateStrip(z_stream& stream, const unsigned char* rows, std::size_t size, bool last,
                         unsigned char* out) {
    if (deflateReset(&stream) != Z_OK) {
        return 0;
    }
    const std::size_t room = deflateRoom(size);
    stream.next_in = const_cast<unsigned char*>(rows);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(room);
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0) {
        return 0;
    }
    return room - stream.avail_out;
}

// The one colour of every pixel of strip k when it is a whole strip of one colour and not the last
// (whose stream ends the image), as the strip's first pixel; otherwise nullopt.
std::optional<platform::Colour> stripColour(const platform::Window& window, std::int64_t k,
                                            std::int64_t strips) {
    if (k == strips - 1) {
        return std::nullopt;
    }
    const auto width = static_cast<std::size_t>(window.width);
    const platform::Colour* first = window.pixels.data() + static_cast<std::size_t>(k * pngStripRows) * width;
    const platform::Colour colour = first[0];
    if (std::find_if(first, first + width, [colour](platform::Colour c) { return c != colour; }) !=
        first + width) {
        return std::nullopt;
    }
    for (std::int64_t y = 1; y < pngStripRows; ++y) {
        if (std::memcmp(first + static_cast<std::size_t>(y) * width, first, width * sizeof colour) != 0) {
            return std::nullopt;
        }
    }
    return colour;
}

}  // namespace

void DeflatedStrips::findRepeats(const platform::Window& window) {
    const std::int64_t strips = (std::int64_t{window.height} + pngStripRows - 1) / pngStripRows;
    strips_.assign(static_cast<std::size_t>(strips), Strip{});
    repeats_.clear();
    compressed_.clear();
    std::vector<std::optional<platform::Colour>> colours(strips_.size());
    Workers::shared().forRange(strips, 8, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t k = begin; k < end; ++k) {
            colours[static_cast<std::size_t>(k)] = stripColour(window, k, strips);
        }
    });
    // The first strip of each colour is compressed; the later ones take its stream.
    std::vector<std::pair<platform::Colour, std::int64_t>> firsts;
    for (std::int64_t k = 0; k < strips; ++k) {
        const std::optional<platform::Colour>& colour = colours[static_cast<std::size_t>(k)];
        const auto seen = !colour ? firsts.end()
                                  : std::find_if(firsts.begin(), firsts.end(),
                                                 [&](const auto& f) { return f.first == *colour; });
        if (seen != firsts.end()) {
            repeats_.push_back({k, seen->second});
            continue;
        }
        if (colour) {
            firsts.emplace_back(*colour, k);
        }
        compressed_.push_back(k);
    }
}

bool DeflatedStrips::gatherColours(const platform::Window& window, Palette& palette) const {
    const auto width = static_cast<std::size_t>(window.width);
    std::mutex joining;
    bool tooMany = false;
    Workers::shared().forRange(
        static_cast<std::int64_t>(compressed_.size()), 1, [&](std::int64_t begin, std::int64_t end) {
            Palette mine;
            bool fits = true;
            for (std::int64_t i = begin; i < end && fits; ++i) {
                const std::int64_t k = compressed_[static_cast<std::size_t>(i)];
                const std::int64_t rows =
                    std::min<std::int64_t>(pngStripRows, window.height - k * pngStripRows);
                fits = mine.gather(window.pixels.data() + static_cast<std::size_t>(k * pngStripRows) * width,
                                   static_cast<std::size_t>(rows) * width);
            }
            const std::lock_guard<std::mutex> lock(joining);
            tooMany = tooMany || !fits || !palette.add(mine);
        });
    return !tooMany;
}

bool DeflatedStrips::compress(const platform::Window& window, const Palette* palette) {
    const std::int64_t height = window.height;
    const std::int64_t strips = (height + pngStripRows - 1) / pngStripRows;
    const std::int64_t rowBytes = 1 + (palette != nullptr ? 1 : 3) * std::int64_t{window.width};
    const auto stripBytes = static_cast<std::size_t>(pngStripRows * rowBytes);
    const std::size_t room = deflateRoom(stripBytes);
    const std::vector<std::int64_t>& compressed = compressed_;
    const auto count = static_cast<std::int64_t>(compressed.size());
    deflated_.reset(new unsigned char[static_cast<std::size_t>(count) * room]);
    Workers& workers = Workers::shared();
    const std::int64_t pieces = (count + pngStripsPerPiece - 1) / pngStripsPerPiece;
    Workspaces spaces(static_cast<std::size_t>(std::min<std::int64_t>(pieces, workers.threadCount())),
                      stripBytes);
    workers.forRange(count, pngStripsPerPiece, [&](std::int64_t begin, std::int64_t end) {
        Workspace* space = spaces.take();
        z_stream* stream = space->stream();
        for (std::int64_t i = begin; i < end; ++i) {
            const std::int64_t k = compressed[static_cast<std::size_t>(i)];
            Strip& strip = strips_[static_cast<std::size_t>(k)];
            strip.offset = static_cast<std::size_t>(i) * room;
            strip.filtered = filterPngRows(window, palette, k * pngStripRows,
                                           std::min(height, (k + 1) * pngStripRows), space->rows());
            strip.size = stream == nullptr ? 0
                                           : deflateStrip(*stream, space->rows(), strip.filtered,
                                                          k == strips - 1, deflated_.get() + strip.offset);
            strip.adler = static_cast<std::uint32_t>(
                adler32(adler32(0, nullptr, 0), space->rows(), static_cast<uInt>(strip.filtered)));
        }
        spaces.give(space);
    });
    for (const Repeat& repeat : repeats_) {
        strips_[static_cast<std::size_t>(repeat.strip)] = strips_[static_cast<std::size_t>(repeat.of)];
    }
    uLong adler = adler32(0, nullptr, 0);
    for (const Strip& strip : strips_) {
        if (strip.size == 0) {
            return false;
        }
        adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.filtered));
    }
    adler_ = static_cast<std::uint32_t>(adler);
    return true;
}

}  // namespace morvane::writers
