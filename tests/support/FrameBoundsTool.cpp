// morvane-frame-bounds PNG...: for each picture, the box around its pixels that are not white, as
// a fraction of the frame, its centre's offset from the frame's (fractions of the width and the
// height, + right and down), and whether it touches the frame's edge. The square frame above a
// colour bar is measured alone.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/support/FrameBounds.h"

int main(int argc, char** argv) {
    int status = 0;
    for (int k = 1; k < argc; ++k) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_file(&image, argv[k]) == 0) {
            std::fprintf(stderr, "%s: not a PNG\n", argv[k]);
            status = 1;
            continue;
        }
        image.format = PNG_FORMAT_RGBA;
        std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
            std::fprintf(stderr, "%s: %s\n", argv[k], image.message);
            status = 1;
            continue;
        }
        const int width = static_cast<int>(image.width);
        const int height = std::min(width, static_cast<int>(image.height));
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] =
                rgba[4 * i] | (std::uint32_t{rgba[4 * i + 1]} << 8) | (std::uint32_t{rgba[4 * i + 2]} << 16);
        }
        const morvane::test::FrameBounds b = morvane::test::boundsOf(pixels, width, height);
        std::printf("%s: box %.1f %% of the frame, centre %+.1f %% across, %+.1f %% down%s\n", argv[k],
                    100 * b.fraction(), 100 * b.offsetX(), 100 * b.offsetY(),
                    b.touchesEdge() ? ", touching the edge" : "");
    }
    return status;
}
