/*
 * Encodes whole frames through giflib, whose output reaches the sink by way of put while encoding
 * goes on. The first add, or finish if there was none, writes the file's header through start.
 * Each frame then gets its own ColourTable, from which its colour map and the index of each pixel
 * are taken. A failure goes through fail, which sets a flag that makes later calls return at once,
 * so the specific reason is given only the first time.
 */
#include "writers/animation/GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "writers/png/Palette.h"

namespace morvane::writers {

namespace {

using platform::Colour;

// The squared distance in RGB. It is only compared, so no root is needed, and its largest value, 3
// * 255 * 255 = 195075, fits an int.
int distance(Colour a, Colour b) {
    const int dr = platform::redOf(a) - platform::redOf(b);
    const int dg = platform::greenOf(a) - platform::greenOf(b);
    const int db = platform::blueOf(a) - platform::blueOf(b);
    return dr * dr + dg * dg + db * db;
}

// A frame's colour table, the most frequent colour first (equal counts by value, so the table
// depends on the frame alone), and each colour's index in it. A frame of more than 256 colours
// keeps the 256 most frequent, and each other colour takes the index of the nearest kept one.
class ColourTable {
public:
    // Uses the exact palette when the frame's colours fit; only otherwise are kept_ and indices_
    // filled, and palette_ is then left unread. The accessors choose between the two by fits_.
    ColourTable(const std::vector<Colour>& pixels, std::int32_t width, std::int32_t height) {
        fits_ = gatherPalette(pixels.data(), width, height, palette_);
        if (fits_) {
            palette_.number(Palette::Order::MostFrequentFirst);
            return;
        }
        reduce(pixels);
    }

    std::size_t size() const { return fits_ ? palette_.size() : kept_.size(); }
    Colour colour(std::size_t i) const { return fits_ ? palette_.colour(i) : kept_[i]; }
    // To be asked only for colours of the frame the table was built from: in a reduced table, at
    // throws for a colour it has not seen.
    GifPixelType index(Colour c) const {
        return fits_ ? palette_.index(c) : indices_.at(platform::channelsOf(c));
    }
    bool reduced() const { return !fits_; }

private:
    void reduce(const std::vector<Colour>& pixels) {
        std::unordered_map<Colour, std::uint64_t> counts;
        for (std::size_t i = 0; i < pixels.size();) {
            const Colour c = platform::channelsOf(pixels[i]);
            // The 1 counts pixel i itself, so i moves on at every turn and a run of equal pixels
            // costs one map update.
            const std::size_t run = 1 + runOf(pixels.data() + i + 1, pixels.size() - i - 1, c);
            counts[c] += run;
            i += run;
        }
        std::vector<std::pair<Colour, std::uint64_t>> byCount(counts.begin(), counts.end());
        std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
            // The map's iteration order is unspecified; breaking ties by value makes the order
            // total, so equal frames get equal tables.
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        const std::size_t kept = std::min<std::size_t>(byCount.size(), Palette::maxColours);
        for (std::size_t i = 0; i < kept; ++i) {
            indices_[byCount[i].first] = static_cast<GifPixelType>(i);
            kept_.push_back(byCount[i].first);
        }
        for (std::size_t i = kept; i < byCount.size(); ++i) {
            std::size_t nearest = 0;
            for (std::size_t k = 1; k < kept; ++k) {
                // The strict comparison leaves a tie with the lower index, which is the more
                // frequent colour. The search runs once for each colour left out, not for each
                // pixel.
                if (distance(byCount[i].first, kept_[k]) < distance(byCount[i].first, kept_[nearest])) {
                    nearest = k;
                }
            }
            indices_[byCount[i].first] = static_cast<GifPixelType>(nearest);
        }
    }

    bool fits_ = false;
    Palette palette_;  // when the frame has at most 256 colours
    // Otherwise: the colours kept, and every colour's index.
    std::vector<Colour> kept_;
    std::unordered_map<Colour, GifPixelType> indices_;
};

// A colour table has a power-of-two size, at least 2.
int tableSize(std::size_t colours) {
    // Rounds up by doubling: 5 colours give 8, 256 give 256, and a single colour gives 2.
    int size = 2;
    while (size < static_cast<int>(colours)) {
        size *= 2;
    }
    return size;
}

// GIF keeps a delay in hundredths of a second: the nearest, at least one.
int hundredthsOf(std::uint32_t milliseconds) {
    // Rounds halves up: 14 ms gives (2 + 1) / 2 = 1 and 15 ms gives (3 + 1) / 2 = 2. Dividing
    // before adding keeps the largest delays from overflowing. The upper limit is that of GIF's
    // 16-bit delay field.
    return static_cast<int>(std::clamp<std::uint32_t>((milliseconds / 5 + 1) / 2, 1, 65535));
}

}  // namespace

GifWriter::GifWriter(ByteSink s, std::int32_t w, std::int32_t h) : sink(std::move(s)), width(w), height(h) {}

// giflib's output function: all the bytes, or a short count that makes giflib fail.
int GifWriter::put(GifFileType* gif, const unsigned char* bytes, int length) {
    auto* writer = static_cast<GifWriter*>(gif->UserData);
    // After its first failure the sink is not called again, even if giflib writes more while
    // closing.
    if (!writer->sinkFailure) {
        writer->sinkFailure = writer->sink(bytes, static_cast<std::size_t>(length));
    }
    return writer->sinkFailure ? 0 : length;
}

GifWriter::~GifWriter() {
    // Reached with an open file when finish was not called or returned early; closing releases
    // giflib's memory and may still write to the sink.
    if (gif != nullptr) {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
}

Error GifWriter::fail(int error) {
    failed = true;
    // A failed write is the output's failure, with its own reason.
    return sinkFailure ? sinkFailure : Error(GifErrorString(error));
}

Error GifWriter::start() {
    int error = 0;
    gif = EGifOpen(this, put, &error);
    if (gif == nullptr) {
        return fail(error);
    }
    // Selects GIF89a, which the extension blocks for looping and delays need, so it has to come
    // before the header is written.
    EGifSetGifVersion(gif, true);
    // No global colour map is given, since each frame brings its own.
    if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_ERROR) {
        return fail(gif->Error);
    }
    // Loop for ever: the NETSCAPE2.0 application extension with a count of 0.
    const unsigned char loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif) == GIF_ERROR) {
        return fail(gif->Error);
    }
    started = true;
    return Error{};
}

// The pixels must hold width * height colours, row after row, as the loops below read that many
// without checking.
Error GifWriter::add(const std::vector<platform::Colour>& pixels, std::uint32_t milliseconds) {
    if (failed) {
        return Error("the GIF could not be written");
    }
    if (!started) {
        if (const Error error = start()) {
            return error;
        }
    }
    GraphicsControlBlock control{};
    // Each frame covers the whole screen without transparency, so the previous one can stay in
    // place to be painted over.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = hundredthsOf(milliseconds);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    // A graphics control extension applies to the image that follows it, so it must be written
    // before the image descriptor.
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) {
        return fail(gif->Error);
    }

    const ColourTable table(pixels, width, height);
    reduced += table.reduced() ? 1 : 0;
    ColorMapObject* map = GifMakeMapObject(tableSize(table.size()), nullptr);
    if (map == nullptr) {
        return fail(E_GIF_ERR_NOT_ENOUGH_MEM);
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Colour c = table.colour(i);
        map->Colors[i] = GifColorType{platform::redOf(c), platform::greenOf(c), platform::blueOf(c)};
    }
    const int described = EGifPutImageDesc(gif, 0, 0, width, height, false, map);
    // giflib copies the map into the image's description, so this one is freed at once, before the
    // result is tested, and neither path leaks it.
    GifFreeMapObject(map);
    if (described == GIF_ERROR) {
        return fail(gif->Error);
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    Colour last = 0;
    GifPixelType lastIndex = 0;
    // Neighbouring pixels are often equal, so the last index is reused, also across rows, to spare
    // a lookup. The flag is needed because the starting value of last could itself be the first
    // pixel's colour.
    bool haveLast = false;
    for (std::int32_t y = 0; y < height; ++y) {
        const Colour* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            if (!haveLast || row[x] != last) {
                last = row[x];
                lastIndex = table.index(last);
                haveLast = true;
            }
            line[static_cast<std::size_t>(x)] = lastIndex;
        }
        if (EGifPutLine(gif, line.data(), width) == GIF_ERROR) {
            return fail(gif->Error);
        }
    }
    return Error{};
}

Error GifWriter::finish() {
    if (failed) {
        return Error("the GIF could not be written");
    }
    if (!started) {
        if (const Error error = start()) {
            return error;
        }
    }
    int error = 0;
    const int closed = EGifCloseFile(gif, &error);
    // Cleared before the result is tested, so that the destructor does not close the file a second
    // time.
    gif = nullptr;
    if (closed == GIF_ERROR) {
        return fail(error);
    }
    return Error{};
}

}  // namespace morvane::writers
