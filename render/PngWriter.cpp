#include "render/PngWriter.h"

#include <png.h>

#include <cstring>

namespace morvane::render {

bool encodePng(const platform::Window& window, std::vector<unsigned char>& bytes, std::string& reason) {
    const auto width = static_cast<std::size_t>(window.width);
    const auto height = static_cast<std::size_t>(window.height);
    std::vector<unsigned char> rgb(width * height * 3);
    for (std::size_t i = 0; i < width * height; ++i) {
        const platform::Colour c = window.pixels[i];
        rgb[3 * i] = static_cast<unsigned char>(c & 0xFF);
        rgb[3 * i + 1] = static_cast<unsigned char>((c >> 8) & 0xFF);
        rgb[3 * i + 2] = static_cast<unsigned char>((c >> 16) & 0xFF);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A frame is areas of flat colour: the fast setting (no row filters, a lower zlib level) halves
    // the run of a small grid at 750 x 750 (the encoding was 60 % of it), for a file of about 1.6
    // times the size (tens of kB). The pixels are the same.
    image.flags = PNG_IMAGE_FLAG_FAST;
    const auto stride = static_cast<png_int_32>(width * 3);
    // Encoded in memory, so that the file itself is written by one writer that reports the
    // system's reason for a failure (libpng's stdio writer says only "Write Error"). Into room for
    // the largest PNG of that image, so it is compressed once, not once to learn the size and again.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    bytes.resize(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), stride, nullptr) == 0) {
        reason = image.message[0] != '\0' ? image.message : "libpng could not encode the image";
        png_image_free(&image);
        return false;
    }
    bytes.resize(size);
    return true;
}

}  // namespace morvane::render
