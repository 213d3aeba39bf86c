#include <gtest/gtest.h>

#include <string>

#include "platform/raster/RasterWindow.h"
#include "writers/SvgWriter.h"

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
    platform::fillTriangle(context, {{-2147483647 - 1, 0}, {2147483647, 5}, {0, -7}}, 0x0000FF00);
    platform::endPaint(window, context);
    EXPECT_NE(
        svgDocument(window).find("<polygon points=\"-2147483648,0 2147483647,5 0,-7\" fill=\"#00ff00\"/>"),
        std::string::npos);
}

}  // namespace
}  // namespace morvane::writers
