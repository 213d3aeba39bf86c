#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "parallel/Workers.h"
#include "platform/raster/RasterWindow.h"
#include "tests/support/Sha256.h"
#include "writers/png/PngWriter.h"

namespace morvane::writers {
namespace {

// A frame with one triangle of a colour whose three bytes all differ, to pin the channel order.
constexpr platform::Colour colour = 0x00332211;  // red 0x11, green 0x22, blue 0x33

void paintOneTriangle(platform::Window& window) {
    platform::DrawContext& context = platform::beginPaint(window);
    platform::fillTriangle(context, {{10, 20}, {14, 20}, {10, 24}}, colour);
    platform::endPaint(window, context);
}

// The PNG decoded by libpng, as RGB bytes row by row; empty when libpng refuses it.
std::vector<unsigned char> decodePng(const std::vector<unsigned char>& png, std::uint32_t& width,
                                     std::uint32_t& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        ADD_FAILURE() << image.message;
        return {};
    }
    width = image.width;
    height = image.height;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << image.message;
        return {};
    }
    return rgb;
}

TEST(PngWriter, OneTriangle) {
    platform::Window window;
    paintOneTriangle(window);
    std::vector<unsigned char> png;
    const Error error = encodePng(window, png);
    ASSERT_FALSE(error) << error.message();

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const std::vector<unsigned char> rgb = decodePng(png, width, height);
    ASSERT_EQ(width, 750u);
    ASSERT_EQ(height, 750u);
    ASSERT_EQ(rgb.size(), 750u * 750u * 3u);

    auto pixel = [&rgb](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * 750 + static_cast<std::size_t>(x)) * 3;
        return std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]};
    };
    const std::vector<int> filled{0x11, 0x22, 0x33};
    const std::vector<int> white{255, 255, 255};
    // Rows 20..23 hold 4, 3, 2 and 1 pixels: points on the hypotenuse are out.
    int count = 0;
    for (int y = 0; y < 750; ++y) {
        for (int x = 0; x < 750; ++x) {
            count += pixel(x, y) == filled ? 1 : 0;
        }
    }
    EXPECT_EQ(count, 10);
    EXPECT_EQ(pixel(10, 20), filled);
    EXPECT_EQ(pixel(13, 20), filled);
    EXPECT_EQ(pixel(14, 20), white);
    EXPECT_EQ(pixel(10, 23), filled);
    EXPECT_EQ(pixel(10, 24), white);
    EXPECT_EQ(pixel(0, 0), white);
    EXPECT_EQ(pixel(749, 749), white);
}

// Every pixel comes back from libpng as it was, at sizes around the encoder's strips of rows (one
// row, one strip, a strip and a row, a short last strip), whatever the number of threads, and the
// file's bytes do not depend on it either. A frame of at most 256 colours is stored with a palette,
// one of more with red, green and blue.
TEST(PngWriter, KeepsEveryPixelAtAnySizeOnAnyThreads) {
    struct Size {
        std::int32_t width;
        std::int32_t height;
    };
    const Size sizes[] = {{1, 1}, {3, 32}, {7, 33}, {256, 64}, {750, 750}, {61, 97}, {1, 200}};
    struct Colours {
        const char* name;
        std::uint32_t count;  // 0: a new colour at nearly every step, every channel value met
        bool indexed;
    };
    const Colours kinds[] = {{"one colour", 1, true},
                             {"256 colours", 256, true},
                             {"257 colours", 257, false},
                             {"colours everywhere", 0, false}};
    for (const Size size : sizes) {
        for (const Colours& kind : kinds) {
            const std::size_t pixels =
                static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
            if (kind.count > pixels || (kind.count == 0 && pixels < 300)) {
                continue;  // that many colours do not fit
            }
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", " + kind.name);
            platform::Window window(size.width, size.height);
            // Flat runs, as a frame has, beside pixels that change at every step.
            for (std::size_t i = 0; i < pixels; ++i) {
                const auto v = static_cast<std::uint32_t>(i * 2654435761u);
                if (kind.count == 0) {
                    window.pixels[i] =
                        (i / 5) % 3 == 0 ? platform::Window::background : (v >> 8) & 0x00FFFFFF;
                } else {
                    // Every colour at least once, then runs of them; the top byte is not a colour's.
                    const std::uint32_t n =
                        i < kind.count ? static_cast<std::uint32_t>(i) : (v >> 12) % kind.count;
                    window.pixels[i] = (n * 0x010305u + (i % 7 == 0 ? 0xFF000000u : 0u));
                }
            }
            std::vector<unsigned char> reference;
            for (const int threads : {1, 3, 8}) {
                Workers::setSharedThreads(threads);
                std::vector<unsigned char> png;
                const Error error = encodePng(window, png);
                ASSERT_FALSE(error) << error.message();
                if (!reference.empty()) {
                    EXPECT_EQ(png, reference) << threads << " threads";
                    continue;
                }
                reference = png;
                // The colour type in the header: 3 with a palette, 2 for red, green and blue.
                ASSERT_GT(png.size(), 26u);
                EXPECT_EQ(png[25], kind.indexed ? 3 : 2);
                std::uint32_t width = 0;
                std::uint32_t height = 0;
                const std::vector<unsigned char> rgb = decodePng(png, width, height);
                ASSERT_EQ(width, static_cast<std::uint32_t>(size.width));
                ASSERT_EQ(height, static_cast<std::uint32_t>(size.height));
                ASSERT_EQ(rgb.size(), pixels * 3);
                for (std::size_t i = 0; i < pixels; ++i) {
                    const platform::Colour c = window.pixels[i];
                    const unsigned char back[3] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
                    const unsigned char kept[3] = {platform::redOf(c), platform::greenOf(c),
                                                   platform::blueOf(c)};
                    ASSERT_TRUE(std::equal(back, back + 3, kept)) << "pixel " << i;
                }
            }
        }
    }
    Workers::setSharedThreads(Workers::cores());
}

// Strips of rows all of one colour (the white above and below a surface) compress alike and are
// compressed once: the file stays byte for byte what it was when each strip was compressed on its
// own (the digests were taken then), and every pixel comes back. Strips of white and of another
// colour among mixed ones, a strip that differs from its colour in one pixel only, and a last strip,
// shorter, of the same white; once with a palette, once with more than 256 colours.
TEST(PngWriter, StripsOfOneColourKeepTheFileAsItWas) {
    const platform::Colour white = platform::Window::background;
    const platform::Colour blue = 0x00C08040;
    // The colour of each strip of 32 rows, 0 where the strip is mixed; 40 x 200 is 6 strips and 8 rows.
    const platform::Colour strips[] = {white, white, blue, 0, white, blue, white};
    const struct {
        std::uint32_t mixedColours;
        const char* sha256;
    } cases[] = {{3, "679593dd5419f88c841c8ff2943f9170cc1bce6e66c23f76ebaf2efab4082145"},
                 {300, "f58289a48220bb042e61fec932b789daec4031f85fbde3cad1575448ff2523a1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mixedColours) + " mixed colours");
        platform::Window window(40, 200);
        for (std::size_t i = 0; i < window.pixels.size(); ++i) {
            const platform::Colour strip = strips[i / (40 * 32)];
            window.pixels[i] = strip != 0 ? strip : static_cast<platform::Colour>((i * 7) % c.mixedColours);
        }
        window.pixels[40 * 32 * 4 + 17] = 0x00FFFFFE;  // strip 4: white but for one pixel
        for (const int threads : {1, 3}) {
            Workers::setSharedThreads(threads);
            std::vector<unsigned char> png;
            ASSERT_FALSE(encodePng(window, png));
            EXPECT_EQ(test::sha256Hex({reinterpret_cast<const char*>(png.data()), png.size()}), c.sha256)
                << threads << " threads";
            std::uint32_t width = 0;
            std::uint32_t height = 0;
            const std::vector<unsigned char> rgb = decodePng(png, width, height);
            ASSERT_EQ(rgb.size(), window.pixels.size() * 3);
            for (std::size_t i = 0; i < window.pixels.size(); ++i) {
                const platform::Colour p = window.pixels[i];
                ASSERT_EQ(rgb[3 * i] | rgb[3 * i + 1] << 8 | rgb[3 * i + 2] << 16, static_cast<int>(p))
                    << "pixel " << i;
            }
        }
    }
    Workers::setSharedThreads(Workers::cores());
}

// zlib counts a strip's bytes in 32 bits: a frame with no pixels, or so wide that a strip of its
// rows would pass 2^30 bytes, is refused before any work.
TEST(PngWriter, RefusesFramesItCannotEncode) {
    const struct {
        std::int32_t width;
        std::int32_t height;
    } sizes[] = {{0, 5}, {5, 0}, {11184811, 1}};
    for (const auto& size : sizes) {
        platform::Window window(size.width, size.height);
        std::vector<unsigned char> png{1, 2, 3};
        EXPECT_EQ(encodePng(window, png).message(), "a frame of this size cannot be encoded") << size.width;
        EXPECT_TRUE(png.empty());
    }
}

}  // namespace
}  // namespace morvane::writers
