/*
 * Paints into a recorded window and checks what the two picture writers make of it. The PNG is
 * decoded again with libpng and examined pixel by pixel, while the SVG is compared as text. Both
 * start from the same small triangle, so the two outputs are held to the same corners and colour.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/raster/RasterWindow.h"
#include "render/PngWriter.h"
#include "render/SvgWriter.h"

namespace morvane::render {
namespace {

// A frame with one triangle of a colour whose three bytes all differ, to pin the channel order.
constexpr platform::Colour colour = 0x00332211;  // red 0x11, green 0x22, blue 0x33

void paintOneTriangle(platform::Window& window) {
    platform::DrawContext& context = platform::beginPaint(window);
    platform::fillTriangle(context, {{10, 20}, {14, 20}, {10, 24}}, colour);
    platform::endPaint(window, context);
}

TEST(RenderOutput, PngOfOneTriangle) {
    platform::Window window;
    paintOneTriangle(window);
    std::vector<unsigned char> png;
    std::string reason;
    ASSERT_TRUE(encodePng(window, png, reason)) << reason;

    png_image image;
    // libpng's simplified reader needs the structure zeroed and its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0) << image.message;
    EXPECT_EQ(image.width, 750u);
    EXPECT_EQ(image.height, 750u);
    // Set after the header is read and before the pixels are, so that libpng converts to three
    // bytes a pixel, the layout the buffer below is sized for.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(750 * 750 * 3);
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 750 * 3, nullptr), 0) << image.message;

    auto pixel = [&rgb](int x, int y) {
        // Rows lie one after another without padding: pixel (13, 20) starts at (20 * 750 + 13) * 3
        // = 45039.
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
    // 4 + 3 + 2 + 1; counting over the whole frame also shows that no pixel elsewhere took the
    // colour.
    EXPECT_EQ(count, 10);
    EXPECT_EQ(pixel(10, 20), filled);
    EXPECT_EQ(pixel(13, 20), filled);
    EXPECT_EQ(pixel(14, 20), white);
    EXPECT_EQ(pixel(10, 23), filled);
    EXPECT_EQ(pixel(10, 24), white);
    EXPECT_EQ(pixel(0, 0), white);
    EXPECT_EQ(pixel(749, 749), white);
}

TEST(RenderOutput, SvgOfOneTriangle) {
    platform::Window window;
    paintOneTriangle(window);
    EXPECT_EQ(
        svgDocument(window),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"750\" height=\"750\" viewBox=\"0 0 750 750\">\n"
        "<rect x=\"0\" y=\"0\" width=\"750\" height=\"750\" fill=\"#ffffff\"/>\n"
        "<polygon points=\"10,20 14,20 10,24\" fill=\"#112233\"/>\n"
        "</svg>\n");
}

// Corners at both ends of the int range must be written as they are, neither clipped to the frame
// nor wrapped. The least int is spelled as a difference because 2147483648 does not fit an int.
TEST(RenderOutput, SvgKeepsCornersFarOutsideTheFrame) {
    platform::Window window;
    platform::DrawContext& context = platform::beginPaint(window);
    platform::fillTriangle(context, {{-2147483647 - 1, 0}, {2147483647, 5}, {0, -7}}, 0x0000FF00);
    platform::endPaint(window, context);
    EXPECT_NE(
        svgDocument(window).find("<polygon points=\"-2147483648,0 2147483647,5 0,-7\" fill=\"#00ff00\"/>"),
        std::string::npos);
}

}  // namespace
}  // namespace morvane::render
