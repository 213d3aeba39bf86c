#pragma once

#include <cstdint>

namespace morvane::platform {

// 32-bit colour laid out 0x00BBGGRR, as every back end and writer takes it; these are the one
// place that layout is unpacked.
using Colour = std::uint32_t;

constexpr std::uint8_t redOf(Colour c) {
    return static_cast<std::uint8_t>(c & 0xFFu);
}
constexpr std::uint8_t greenOf(Colour c) {
    return static_cast<std::uint8_t>((c >> 8) & 0xFFu);
}
constexpr std::uint8_t blueOf(Colour c) {
    return static_cast<std::uint8_t>((c >> 16) & 0xFFu);
}

// The colour alone: its three channels, without whatever the unused top byte holds.
constexpr Colour channelsOf(Colour c) {
    return c & 0x00FFFFFFu;
}

// The same colour as 0x00RRGGBB, the order of a 32-bit bitmap's pixel and of ARGB without alpha.
constexpr std::uint32_t rgbOrderOf(Colour c) {
    return (std::uint32_t{redOf(c)} << 16) | (std::uint32_t{greenOf(c)} << 8) | blueOf(c);
}

}  // namespace morvane::platform
