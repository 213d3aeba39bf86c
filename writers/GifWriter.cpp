/*
 * Streams an animated GIF through giflib to a ByteSink, one full-size picture per add. The first
 * add, or finish when there was none, opens the encoder and writes the header and loop extension;
 * add then writes a delay block, the picture's own colour table and its rows of indices. giflib's
 * bytes come back through put, which keeps the sink's reason in sinkFailure for fail to report.
 * The first failure is final: add and finish then return false without writing. finish must come
 * last, since it gives up the giflib handle.
 */
#include "writers/GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace morvane::writers {

namespace {

int red(platform::Colour c) {
    return platform::redOf(c);
}
int green(platform::Colour c) {
    return platform::greenOf(c);
}
int blue(platform::Colour c) {
    return platform::blueOf(c);
}

// The squared distance ranks colours as the true distance would, so no root is taken.
int distance(platform::Colour a, platform::Colour b) {
    const int dr = red(a) - red(b);
    const int dg = green(a) - green(b);
    const int db = blue(a) - blue(b);
    return dr * dr + dg * dg + db * db;
}

// The frame's palette (at most 256 colours) and each pixel colour's index in it.
struct Palette {
    std::vector<platform::Colour> colours;
    // Holds the dropped colours too, mapped to a kept one, so the lookup in add finds an entry for
    // each pixel.
    std::unordered_map<platform::Colour, GifPixelType> index;
    bool reduced = false;
};

Palette paletteOf(const std::vector<platform::Colour>& pixels) {
    std::unordered_map<platform::Colour, std::uint64_t> counts;
    // Runs of one colour are the rule in a frame of filled triangles: count them at once.
    for (std::size_t i = 0; i < pixels.size();) {
        std::size_t j = i + 1;
        while (j < pixels.size() && pixels[j] == pixels[i]) {
            ++j;
        }
        // Pixels A A B A add 2, 1 and 1, giving A 3 and B 1.
        counts[pixels[i]] += j - i;
        i = j;
    }
    std::vector<std::pair<platform::Colour, std::uint64_t>> byCount(counts.begin(), counts.end());
    // Most frequent first; ties by colour, so the palette does not depend on the hash order.
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    Palette palette;
    const std::size_t kept = std::min<std::size_t>(byCount.size(), 256);
    for (std::size_t i = 0; i < kept; ++i) {
        palette.index[byCount[i].first] = static_cast<GifPixelType>(i);
        palette.colours.push_back(byCount[i].first);
    }
    // Runs only past 256 colours: of 300, the 44 last in the order each take the nearest kept
    // colour. The strict comparison leaves a tie with the lower index.
    for (std::size_t i = kept; i < byCount.size(); ++i) {
        std::size_t nearest = 0;
        for (std::size_t k = 1; k < kept; ++k) {
            if (distance(byCount[i].first, palette.colours[k]) <
                distance(byCount[i].first, palette.colours[nearest])) {
                nearest = k;
            }
        }
        palette.index[byCount[i].first] = static_cast<GifPixelType>(nearest);
        palette.reduced = true;
    }
    return palette;
}

}  // namespace

GifWriter::GifWriter(ByteSink s, std::int32_t w, std::int32_t h) : sink(std::move(s)), width(w), height(h) {}

// giflib's output function: all the bytes, or a short count that makes giflib fail.
int GifWriter::put(GifFileType* gif, const unsigned char* bytes, int length) {
    auto* writer = static_cast<GifWriter*>(gif->UserData);
    // A non-empty sinkFailure marks an earlier refusal, after which the sink is not called again;
    // a refusal without a reason is therefore given one below.
    if (!writer->sinkFailure.empty() ||
        !writer->sink(bytes, static_cast<std::size_t>(length), writer->sinkFailure)) {
        if (writer->sinkFailure.empty()) {
            writer->sinkFailure = "the output did not take the bytes";
        }
        return 0;
    }
    return length;
}

// The handle is still open when finish did not get to close it. Closing can write through put, so
// whatever the sink refers to must outlive this writer.
GifWriter::~GifWriter() {
    if (gif != nullptr) {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
}

bool GifWriter::fail(int error, std::string& reason) {
    failed = true;
    // A failed write is the output's failure, with its own reason.
    reason = !sinkFailure.empty() ? sinkFailure : GifErrorString(error);
    return false;
}

bool GifWriter::start(std::string& reason) {
    int error = 0;
    gif = EGifOpen(this, put, &error);
    if (gif == nullptr) {
        return fail(error, reason);
    }
    // The extension blocks need GIF89a, chosen before the screen descriptor writes the header.
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_ERROR) {
        return fail(gif->Error, reason);
    }
    // Loop for ever: the NETSCAPE2.0 application extension with a count of 0.
    const unsigned char loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif) == GIF_ERROR) {
        return fail(gif->Error, reason);
    }
    started = true;
    return true;
}

bool GifWriter::add(const std::vector<platform::Colour>& pixels, std::uint32_t milliseconds,
                    std::string& reason) {
    if (failed || (!started && !start(reason))) {
        return false;
    }
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    // Milliseconds to hundredths of a second, halves rounded up: 25 gives (5 + 1) / 2 = 3, 24
    // gives (4 + 1) / 2 = 2. A delay of 4 gives 0, raised to 1; the upper bound is what the 16-bit
    // field holds.
    control.DelayTime = static_cast<int>(std::clamp<std::uint32_t>((milliseconds / 5 + 1) / 2, 1, 65535));
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) {
        return fail(gif->Error, reason);
    }

    const Palette palette = paletteOf(pixels);
    reduced += palette.reduced ? 1 : 0;
    // A colour table has a power-of-two size, at least 2.
    int size = 2;
    // Five colours take a table of 8, whose last three entries no pixel uses.
    while (size < static_cast<int>(palette.colours.size())) {
        size *= 2;
    }
    ColorMapObject* map = GifMakeMapObject(size, nullptr);
    if (map == nullptr) {
        return fail(E_GIF_ERR_NOT_ENOUGH_MEM, reason);
    }
    for (std::size_t i = 0; i < palette.colours.size(); ++i) {
        const platform::Colour c = palette.colours[i];
        map->Colors[i] = GifColorType{static_cast<GifByteType>(red(c)), static_cast<GifByteType>(green(c)),
                                      static_cast<GifByteType>(blue(c))};
    }
    const int described = EGifPutImageDesc(gif, 0, 0, width, height, false, map);
    // giflib keeps its own copy of the map, so it is freed before the result is checked and the
    // failure path does not leak it.
    GifFreeMapObject(map);
    if (described == GIF_ERROR) {
        return fail(gif->Error, reason);
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    platform::Colour last = 0;
    GifPixelType lastIndex = 0;
    // 0 is a colour too: without this flag, a first pixel of 0 would take index 0 with no lookup.
    bool haveLast = false;
    for (std::int32_t y = 0; y < height; ++y) {
        // The caller must pass width x height pixels, row by row from the top.
        const platform::Colour* row =
            pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            if (!haveLast || row[x] != last) {
                last = row[x];
                lastIndex = palette.index.at(last);
                haveLast = true;
            }
            line[static_cast<std::size_t>(x)] = lastIndex;
        }
        if (EGifPutLine(gif, line.data(), width) == GIF_ERROR) {
            return fail(gif->Error, reason);
        }
    }
    return true;
}

bool GifWriter::finish(std::string& reason) {
    if (failed) {
        reason = "the GIF could not be written";
        return false;
    }
    if (!started && !start(reason)) {
        return false;
    }
    int error = 0;
    const int closed = EGifCloseFile(gif, &error);
    // Cleared before the result is looked at, so the destructor does not close the handle again
    // after a failure.
    gif = nullptr;
    if (closed == GIF_ERROR) {
        return fail(error, reason);
    }
    return true;
}

}  // namespace morvane::writers
