#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/raster/RasterWindow.h"
#include "tests/support/SampleFolder.h"
#include "writers/SvgWriter.h"
#include "writers/VisibleFills.h"

namespace morvane::writers {
namespace {

// The fills in paint order, each corner as a whole window point and the colour as #rrggbb of the
// 0x00BBGGRR value, over the white background of the frame's own size.
TEST(SvgWriter, TheDocumentOfATinyFrame) {
    platform::Window window(5, 3);
    platform::DrawContext& context = platform::beginPaint(window);
    platform::fillTriangle(context, {{0, 0}, {4, 0}, {0, 2}}, 0x00332211);
    platform::fillTriangle(context, {{-7, 12}, {3, -1}, {40, 2}}, 0x000A0B0C);
    platform::endPaint(window, context);
    // The whole text is compared, so spacing, attribute order and line ends are pinned too. The
    // second triangle reaches outside the 5 x 3 frame and its corners are still written uncut.
    EXPECT_EQ(svgDocument(window),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\" height=\"3\" viewBox=\"0 0 5 3\" "
              "shape-rendering=\"crispEdges\">\n"
              "<rect x=\"0\" y=\"0\" width=\"5\" height=\"3\" fill=\"#ffffff\"/>\n"
              "<polygon points=\"0,0 4,0 0,2\" fill=\"#112233\"/>\n"
              "<polygon points=\"-7,12 3,-1 40,2\" fill=\"#0c0b0a\"/>\n"
              "</svg>\n");
}

TEST(SvgWriter, AnEmptyFrameIsTheBackgroundAlone) {
    platform::Window window;
    EXPECT_EQ(svgDocument(window),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"750\" height=\"750\" viewBox=\"0 0 750 "
              "750\" shape-rendering=\"crispEdges\">\n"
              "<rect x=\"0\" y=\"0\" width=\"750\" height=\"750\" fill=\"#ffffff\"/>\n"
              "</svg>\n");
}

TEST(SvgWriter, KeepsCornersFarOutsideTheFrame) {
    platform::Window window;
    platform::DrawContext& context = platform::beginPaint(window);
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int.
    // These corners are the two ends of the range, so a writer that clipped or rounded them would
    // change the text.
    platform::fillTriangle(context, {{-2147483647 - 1, 0}, {2147483647, 5}, {0, -7}}, 0x0000FF00);
    platform::endPaint(window, context);
    EXPECT_NE(
        svgDocument(window).find("<polygon points=\"-2147483648,0 2147483647,5 0,-7\" fill=\"#00ff00\"/>"),
        std::string::npos);
}

// Left out with onlyVisible: a fill that later fills cover whole, and one of zero area; kept, as
// they are and in order, one partly covered and the ones that cover. Drawn again, the kept fills
// give the frame's pixels.
TEST(SvgWriter, OnlyVisibleLeavesOutTheFillsThatShowNoPixel) {
    platform::Window window(8, 8);
    platform::DrawContext& context = platform::beginPaint(window);
    platform::fillTriangle(context, {{1, 1}, {3, 1}, {1, 3}}, 0x00000001);        // covered whole below
    platform::fillTriangle(context, {{0, 4}, {7, 4}, {0, 7}}, 0x00000002);        // partly covered
    platform::fillTriangle(context, {{2, 2}, {5, 5}, {7, 7}}, 0x00000003);        // zero area
    platform::fillTriangle(context, {{20, 20}, {30, 20}, {20, 30}}, 0x00000004);  // outside the frame
    platform::fillTriangle(context, {{0, 0}, {6, 0}, {0, 6}}, 0x00000005);        // covers the first
    platform::fillTriangle(context, {{0, 5}, {3, 5}, {0, 8}}, 0x00000006);
    platform::endPaint(window, context);
    const std::string all = svgDocument(window);
    const std::string visible = svgDocument(window, {}, true);
    for (const char* fill : {"#010000", "#020000", "#030000", "#040000", "#050000", "#060000"}) {
        EXPECT_NE(all.find(fill), std::string::npos) << fill;
    }
    EXPECT_EQ(visible,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\" "
              "shape-rendering=\"crispEdges\">\n"
              "<rect x=\"0\" y=\"0\" width=\"8\" height=\"8\" fill=\"#ffffff\"/>\n"
              "<polygon points=\"0,4 7,4 0,7\" fill=\"#020000\"/>\n"
              "<polygon points=\"0,0 6,0 0,6\" fill=\"#050000\"/>\n"
              "<polygon points=\"0,5 3,5 0,8\" fill=\"#060000\"/>\n"
              "</svg>\n");
    platform::Window again(8, 8);
    platform::DrawContext& redraw = platform::beginPaint(again);
    for (std::size_t k : {std::size_t{1}, std::size_t{4}, std::size_t{5}}) {
        const platform::Fill& fill = window.fills[k];
        platform::fillTriangle(redraw, fill.corners, fill.colour);
    }
    platform::endPaint(again, redraw);
    EXPECT_TRUE(std::equal(window.pixels.begin(), window.pixels.end(), again.pixels.begin()));
}

// A frame too large for one band of owners is judged band by band, as it would be whole: a fill
// covered in the top band may show in a lower one, and one seen only in the last band is kept.
TEST(SvgWriter, VisibleFillsOfATallFrameAreFoundAcrossItsBands) {
    platform::Window window(8192, 2048, platform::Window::Holds::FillsOnly);
    platform::DrawContext& context = platform::beginPaint(window);
    // Across two bands, covered; then one in the last band only.
    platform::fillTriangle(context, {{10, 400}, {100, 400}, {10, 700}}, 1);
    platform::fillTriangle(context, {{5000, 1500}, {5100, 1500}, {5000, 1900}}, 2);
    // Covered above, seen below.
    platform::fillTriangle(context, {{3000, 100}, {3500, 100}, {3000, 2000}}, 3);
    platform::fillTriangle(context, {{0, 0}, {4000, 0}, {0, 4000}}, 4);
    platform::endPaint(window, context);
    EXPECT_EQ(visibleFills(window), (std::vector<bool>{false, true, true, true}));
}

// A frame that holds only its list of fills (the tool's SVG frame) fills no pixel and has none,
// yet lists what a frame with pixels lists, through either way of filling and over a repaint, with
// the same count of drawings: its document is the same, whether or not it was asked to keep fills.
TEST(SvgWriter, AFrameOfFillsOnlyListsWhatAFrameWithPixelsLists) {
    const auto paintTwice = [](platform::Window& window) {
        for (const platform::Colour colour : {0x00112233u, 0x00445566u}) {
            platform::invalidate(window);
            platform::DrawContext& context = platform::beginPaint(window);
            platform::fillTriangle(context, {{0, 0}, {40, 0}, {0, 20}}, colour);
            platform::Fill* fills = platform::reserveFills(context, 2);
            fills[0] = platform::Fill{{{-5, 3}, {60, 9}, {7, 49}}, colour + 1};
            fills[1] = platform::Fill{{{9, 9}, {30, 9}, {9, 30}}, colour + 2};
            platform::drawFills(context);
            platform::drawText(context, 2, 2, "Zoom", 0x00FF0000);
            platform::fillTriangle(context, {{1, 40}, {30, 45}, {20, 2}}, colour + 3);
            platform::endPaint(window, context);
        }
    };
    platform::Window withPixels(50, 50);
    paintTwice(withPixels);
    for (const bool keepFills : {true, false}) {
        platform::Window fillsOnly(50, 50, platform::Window::Holds::FillsOnly);
        fillsOnly.keepFills = keepFills;
        paintTwice(fillsOnly);
        EXPECT_TRUE(fillsOnly.pixels.empty());
        EXPECT_EQ(fillsOnly.fills.size(), 4u);
        EXPECT_EQ(fillsOnly.drawings, withPixels.drawings);
        EXPECT_EQ(svgDocument(fillsOnly), svgDocument(withPixels)) << keepFills;
    }
}

// The overlay comes after the fills, before the document ends.
TEST(SvgWriter, TheOverlayIsDrawnOverTheFills) {
    platform::Window window(4, 4);
    platform::DrawContext& context = platform::beginPaint(window);
    platform::fillTriangle(context, {{0, 0}, {3, 0}, {0, 3}}, 0x00000000);
    platform::endPaint(window, context);
    // The overlay brings its own line end; the search below expects it unchanged between the last
    // polygon and the closing tag.
    const std::string svg = svgDocument(window, "<text>x</text>\n");
    EXPECT_NE(svg.find("fill=\"#000000\"/>\n<text>x</text>\n</svg>\n"), std::string::npos) << svg;
}

// A mesh drawn as a Scene draws one: triangles sharing their corners, all in one colour. Rendered
// by librsvg (rsvg-convert), every pixel inside the mesh, as the raster frame fills it, holds the
// colour itself: no lighter hairline where two triangles meet.
TEST(SvgWriter, AdjacentTrianglesShowNoSeamInRsvg) {
    // The shell's exit status tells whether the renderer is there; without it the test is skipped,
    // not failed.
    if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    }
    constexpr int size = 64;
    constexpr platform::Colour colour = 0x00206020;
    platform::Window window(size, size);
    platform::WindowPoint corners[9][9];
    for (int i = 0; i < 9; ++i) {
        for (int j = 0; j < 9; ++j) {
            // A skewed, uneven grid, as a view from an angle gives one.
            corners[i][j] = {static_cast<std::int32_t>(-4 + i * 9 + j * 2 + std::lround(2 * std::sin(i * j))),
                             static_cast<std::int32_t>(-4 + j * 8 + i + std::lround(2 * std::cos(i + j)))};
        }
    }
    platform::DrawContext& context = platform::beginPaint(window);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            // The two halves of a cell share the diagonal from [i + 1][j] to [i][j + 1], and
            // neighbouring cells share whole edges, so seams could show along both.
            platform::fillTriangle(context, {corners[i][j], corners[i + 1][j], corners[i][j + 1]}, colour);
            platform::fillTriangle(context, {corners[i + 1][j], corners[i + 1][j + 1], corners[i][j + 1]},
                                   colour);
        }
    }
    platform::endPaint(window, context);
    const test::SampleFolder folder;
    const std::string svg = folder.write("mesh.svg", svgDocument(window));
    const std::string png = folder.path("mesh.png");
    ASSERT_EQ(std::system(("rsvg-convert '" + svg + "' -o '" + png + "'").c_str()), 0);

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, png.c_str()), 0);
    ASSERT_EQ(image.width, static_cast<unsigned>(size));
    ASSERT_EQ(image.height, static_cast<unsigned>(size));
    // The format is set between the two reads: libpng then converts whatever the renderer stored
    // to 3 bytes a pixel, the layout indexed below.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(size * size * 3);
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
    int inside = 0;
    // The outermost pixels are left out so that the 3 x 3 neighbourhood stays within the frame.
    for (int y = 1; y + 1 < size; ++y) {
        for (int x = 1; x + 1 < size; ++x) {
            // A pixel counts only when it and its eight neighbours are filled in the raster frame.
            // That keeps the check off the mesh's outline, where a renderer may settle edge pixels
            // differently, while the shared edges within the mesh stay in.
            bool interior = true;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    interior = interior && window.pixel(x + dx, y + dy) == colour;
                }
            }
            if (!interior) {
                continue;
            }
            ++inside;
            const unsigned char* p = &rgb[static_cast<std::size_t>((y * size + x) * 3)];
            EXPECT_TRUE(p[0] == 0x20 && p[1] == 0x60 && p[2] == 0x20)
                << "(" << x << ", " << y << ") is " << int{p[0]} << "," << int{p[1]} << "," << int{p[2]};
        }
    }
    // Guards against passing with little compared: more than 2048 of the 62 * 62 = 3844 pixels
    // visited must have been interior.
    EXPECT_GT(inside, size * size / 2);
}

}  // namespace
}  // namespace morvane::writers
