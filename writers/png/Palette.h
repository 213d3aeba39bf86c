#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/Colour.h"

namespace morvane::writers {

// The colours of a frame when it has at most 256, each with how many pixels have it: a frame of the
// surface has white and shades of green (and a caption's blue), so the PNG and the GIF store one
// index a pixel. A colour is its three channels (platform::channelsOf): the unused top byte is not
// part of it. The tables are in the object itself, so that a thread gathering a part of a frame
// takes nothing from the heap.
class Palette {
public:
    static constexpr std::size_t maxColours = 256;

    // Adds pixels of the colour (its three channels); false once there would be more than 256
    // colours.
    bool add(platform::Colour colour, std::uint64_t pixels);
    // Adds every colour of another palette with its pixels; false once there would be more than 256.
    bool add(const Palette& other);
    // Adds the count pixels from p on; false once there would be more than 256 colours.
    bool gather(const platform::Colour* p, std::size_t count);

    // The order the colours are numbered in: by their 0x00BBGGRR value, or the most frequent first
    // (equal counts by value). Either depends on the frame alone, not on the order of gathering.
    enum class Order { ByValue, MostFrequentFirst };
    // Orders the colours and numbers them; index() then gives a colour's place.
    void number(Order order);

    std::size_t size() const { return count_; }
    platform::Colour colour(std::size_t i) const { return colours_[i]; }
    std::uint64_t pixels(std::size_t i) const { return pixels_[i]; }
    // The place of a colour of the palette, once numbered.
    unsigned char index(platform::Colour colour) const { return places_[find(platform::channelsOf(colour))]; }

private:
    static constexpr std::uint32_t empty = 0xFFFFFFFFu;  // no colour's three channels
    static constexpr std::size_t slotCount = 1024;       // a table a quarter full at most

    std::size_t find(platform::Colour colour) const {
        std::size_t slot = (colour * 2654435761u) >> 22;
        while (slots_[slot] != empty && slots_[slot] != colour) {
            slot = (slot + 1) % slotCount;
        }
        return slot;
    }
    static std::array<std::uint32_t, slotCount> emptySlots() {
        std::array<std::uint32_t, slotCount> slots;
        slots.fill(empty);
        return slots;
    }

    std::size_t count_ = 0;
    std::array<platform::Colour, maxColours> colours_{};
    std::array<std::uint64_t, maxColours> pixels_{};
    // The hash table of the colours, and each one's place in colours_.
    std::array<std::uint32_t, slotCount> slots_ = emptySlots();
    std::array<unsigned char, slotCount> places_{};
};

// How many of the count pixels from p on have the colour (its three channels). A frame is mostly
// runs of one colour, which are passed over eight pixels at a time.
inline std::size_t runOf(const platform::Colour* p, std::size_t count, platform::Colour colour) {
    std::size_t n = 0;
    for (; n + 8 <= count; n += 8) {
        std::uint32_t differ = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            differ |= p[n + k] ^ colour;
        }
        if (platform::channelsOf(differ) != 0) {
            break;
        }
    }
    while (n < count && platform::channelsOf(p[n]) == colour) {
        ++n;
    }
    return n;
}

inline bool Palette::add(platform::Colour colour, std::uint64_t pixels) {
    const std::size_t slot = find(colour);
    if (slots_[slot] != colour) {
        if (count_ == maxColours) {
            return false;
        }
        slots_[slot] = colour;
        places_[slot] = static_cast<unsigned char>(count_);
        colours_[count_++] = colour;
    }
    pixels_[places_[slot]] += pixels;
    return true;
}

// The palette of a frame of width x height pixels, gathered on the cores, rows by rows, each piece's
// colours added to the whole in whatever order the pieces end; false when the frame holds more
// than 256 colours. The palette is not yet numbered.
bool gatherPalette(const platform::Colour* pixels, std::int32_t width, std::int32_t height, Palette& palette);

}  // namespace morvane::writers
