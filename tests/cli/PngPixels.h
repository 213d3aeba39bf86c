/*
 * Decodes a PNG with libpng's simplified API into one 32-bit value per pixel, row after row, so
 * that tests can compare whole frames with ==.
 */
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace morvane {

using Pixels = std::vector<std::uint32_t>;

// PNG as 0x00BBGGRR pixels, empty when it is not a width x height PNG.
inline Pixels readPng(const std::filesystem::path& path, int width, int height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0 ||
        image.width != static_cast<unsigned>(width) || image.height != static_cast<unsigned>(height)) {
        // When only the size differs, the read has begun and libpng still holds its state, which
        // no finishing call will release.
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    if (png_image_finish_read(&image, nullptr, rgb.data(), width * 3, nullptr) == 0) {
        return {};
    }
    Pixels pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Red lands in the low byte: a blue pixel, bytes 0, 0, 255, becomes 0x00FF0000.
        pixels[i] = rgb[3 * i] | (std::uint32_t{rgb[3 * i + 1]} << 8) | (std::uint32_t{rgb[3 * i + 2]} << 16);
    }
    return pixels;
}

inline Pixels readPng(const std::filesystem::path& path, int size) {
    return readPng(path, size, size);
}

}  // namespace morvane
