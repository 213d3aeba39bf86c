#include "writers/png/Palette.h"

#include <algorithm>
#include <mutex>
#include <numeric>

#include "parallel/Workers.h"

namespace morvane::writers {

bool Palette::add(const Palette& other) {
    for (std::size_t i = 0; i < other.count_; ++i) {
        if (!add(other.colours_[i], other.pixels_[i])) {
            return false;
        }
    }
    return true;
}

bool Palette::gather(const platform::Colour* p, std::size_t count) {
    for (std::size_t i = 0; i < count;) {
        const platform::Colour colour = platform::channelsOf(p[i]);
        const std::size_t run = 1 + runOf(p + i + 1, count - i - 1, colour);
        if (!add(colour, run)) {
            return false;
        }
        i += run;
    }
    return true;
}

void Palette::number(Order order) {
    std::array<std::size_t, maxColours> places;
    const auto end = places.begin() + static_cast<std::ptrdiff_t>(count_);
    std::iota(places.begin(), end, std::size_t{0});
    if (order == Order::ByValue) {
        std::sort(places.begin(), end,
                  [this](std::size_t a, std::size_t b) { return colours_[a] < colours_[b]; });
    } else {
        std::sort(places.begin(), end, [this](std::size_t a, std::size_t b) {
            return pixels_[a] != pixels_[b] ? pixels_[a] > pixels_[b] : colours_[a] < colours_[b];
        });
    }
    const std::array<platform::Colour, maxColours> colours = colours_;
    const std::array<std::uint64_t, maxColours> pixels = pixels_;
    for (std::size_t i = 0; i < count_; ++i) {
        colours_[i] = colours[places[i]];
        pixels_[i] = pixels[places[i]];
        places_[find(colours_[i])] = static_cast<unsigned char>(i);
    }
}

namespace {

// Rows a piece of the gathering takes. Each piece's colours join the whole under a lock, one piece
// at a time, so a piece must hold far more pixels than a palette has colours: a grid's piece size
// (Workers::rowsPerPiece) makes a wide frame's pieces a few rows each, and they queue at the lock.
constexpr std::int64_t rowsPerPiece = 32;

}  // namespace

bool gatherPalette(const platform::Colour* pixels, std::int32_t width, std::int32_t height,
                   Palette& palette) {
    const auto rowPixels = static_cast<std::size_t>(std::max(width, 0));
    std::mutex joining;
    bool tooMany = false;
    Workers::shared().forRange(height, rowsPerPiece, [&](std::int64_t begin, std::int64_t end) {
        Palette mine;
        const bool fits = mine.gather(pixels + static_cast<std::size_t>(begin) * rowPixels,
                                      static_cast<std::size_t>(end - begin) * rowPixels);
        const std::lock_guard<std::mutex> lock(joining);
        tooMany = tooMany || !fits || !palette.add(mine);
    });
    return !tooMany;
}

}  // namespace morvane::writers
