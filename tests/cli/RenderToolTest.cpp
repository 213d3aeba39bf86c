#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/recording/RecordingWindow.h"
#include "scene/Commands.h"
#include "scene/Scene.h"
#include "tests/cli/RenderToolFixture.h"
#include "tests/cli/ToolProcess.h"

namespace morvane {
namespace {

// A grid of R x C heights has (R - 1) * (C - 1) cells of two triangles each: 4 x 3 gives 2 * 3 * 2
// = 12. A single row or column has no cell, yet it is valid input and yields a picture without
// triangles.
TEST_F(RenderTool, SvgHasOnePolygonPerTriangle) {
    struct Case {
        int rows;
        int cols;
        std::size_t polygons;
    };
    for (const Case c :
         {Case{2, 2, 2}, Case{3, 3, 8}, Case{2, 5, 8}, Case{4, 3, 12}, Case{1, 4, 0}, Case{5, 1, 0}}) {
        writeFile(folder / "grid.dat", gridFile(c.rows, c.cols));
        const Outcome outcome = render({"grid.dat", "-o", "grid.svg"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string svg = readFile(folder / "grid.svg");
        EXPECT_EQ(polygons(svg).size(), c.polygons) << c.rows << " x " << c.cols;
        EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"750\" height=\"750\""),
                  std::string::npos);
        // The white background comes before every triangle.
        const auto background =
            svg.find("<rect x=\"0\" y=\"0\" width=\"750\" height=\"750\" fill=\"#ffffff\"/>");
        ASSERT_NE(background, std::string::npos);
        // For the grids without triangles find returns npos, the largest size_t, so the comparison
        // holds for them as well.
        EXPECT_LT(background, svg.find("<polygon"));
        // "</svg>\n" is 7 characters long. The background found above guarantees that the text is
        // longer than that, so the subtraction cannot wrap around.
        EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    }
}

TEST_F(RenderTool, SmallGridPaintsColumnByColumn) {
    // 3 x 3 heights: 4 triangle rows, 2 triangle columns, drawn (0,0) (1,0) (2,0) (3,0) (0,1) ...
    writeFile(folder / "grid.dat", gridFile(3, 3));
    // The full path is needed here because this process reads the surface too; the render call
    // below gets by with the bare name.
    expectSameAsViewer((folder / "grid.dat").string(), {}, 8);

    // The order seen from the shared corners alone: triangle (1,0) is B D C of the first cell
    // A B C, triangle (2,0) starts at the first cell's C, and (0,1) starts at its B.
    const Outcome outcome = render({"grid.dat", "-o", "grid.svg"});
    ASSERT_EQ(outcome.status, 0);
    const auto drawn = polygons(readFile(folder / "grid.svg"));
    ASSERT_EQ(drawn.size(), 8u);
    const auto same = [](platform::WindowPoint a, platform::WindowPoint b) {
        return a.x == b.x && a.y == b.y;
    };
    // With 4 triangle rows, triangle (i,j) is drawn[i + 4j], so drawn[4] is (0,1) and drawn[5] is
    // (1,1). The last check below ties the neighbouring cells together: the second cell's C is the
    // first cell's D, the middle corner of drawn[1].
    EXPECT_TRUE(same(drawn[1].corners[0], drawn[0].corners[1]));
    EXPECT_TRUE(same(drawn[1].corners[2], drawn[0].corners[2]));
    EXPECT_TRUE(same(drawn[2].corners[0], drawn[0].corners[2]));
    EXPECT_TRUE(same(drawn[4].corners[0], drawn[0].corners[1]));
    EXPECT_TRUE(same(drawn[5].corners[2], drawn[1].corners[1]));
}

TEST_F(RenderTool, SurfaceAfterStepsOfEveryOperationAgreesWithTheViewer) {
    const std::string surf40 = dataFolder + "/surf40.dat";
    // 3042 is 2 * 39 * 39, the triangles of a 40 x 40 grid. Steps change the view or the light but
    // not this number.
    expectSameAsViewer(surf40, {}, 3042);
    expectSameAsViewer(
        surf40,
        {"--step", "TranslationX=2", "--step", "TranslationY=-1", "--step", "TranslationZ=3", "--step",
         "RotateObserverAzimuth=4", "--step", "RotateObserverElevation=-3", "--step", "RotateLightAzimuth=5",
         "--step", "RotateLightElevation=-2", "--step", "Zoom=2", "--step", "Zoom=-1"},
        3042);
    // Reset in the sequence, and turns beyond the limit of a quarter right angle.
    expectSameAsViewer(surf40,
                       {"--step", "Zoom=3", "--step", "RotateLightElevation=7", "--reset", "--step",
                        "RotateObserverAzimuth=12", "--step", "RotateObserverElevation=-11", "--step",
                        "RotateObserverAzimuth=-2", "--step", "TranslationY=4"},
                       3042);
}

TEST_F(RenderTool, NonSquareAndNegativeSamplesAgreeWithTheViewer) {
    // 24 x 60 heights give 2 * 23 = 46 triangle rows and 59 columns. Unequal sides would reveal
    // swapped rows and columns, which a square grid can hide.
    expectSameAsViewer(dataFolder + "/ridge24x60.dat", {"--step", "RotateObserverElevation=3"}, 46u * 59u);
    expectSameAsViewer(dataFolder + "/basin32.dat", {"--step", "RotateObserverElevation=6"}, 62u * 31u);
}

// Channels are ints, so a failed comparison deals in plain numbers instead of characters. The
// defaulted operator compares all three.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Reads a 750 x 750 picture into rows from top to bottom. Any failure, a different size included,
// gives an empty vector, so callers check the size before they index.
std::vector<Rgb> readPng(const fs::path& path) {
    png_image image;
    // libpng's simplified interface requires a zeroed structure with its version set before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0 || image.width != 750 ||
        image.height != 750) {
        // Needed for a picture that opened well but has the wrong size: the reader is still
        // allocated then. After png_image_finish_read there is nothing left to free.
        png_image_free(&image);
        return {};
    }
    // Has to be set between the two read calls. The first call fills in the format stored in the
    // picture; overriding it makes the second convert to three bytes per pixel, which is what the
    // buffer size and the row stride of 750 * 3 rely on.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> bytes(750 * 750 * 3);
    if (png_image_finish_read(&image, nullptr, bytes.data(), 750 * 3, nullptr) == 0) {
        return {};
    }
    std::vector<Rgb> pixels(750 * 750);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    }
    return pixels;
}

TEST_F(RenderTool, PngOfTheFlatTwoByTwoGrid) {
    // Four equal heights lie in the plane y = 1200, lit straight from above: both triangles are
    // pure green. In the default view the corners land at (208,208), (160,160), (375,208) and
    // (375,160): a trapezoid with a slanted left edge x = y.
    writeFile(folder / "flat.dat", "0 1 0\n2 2\n5 5\n5 5\n");
    const Outcome outcome = render({"flat.dat", "-o", "flat.png"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto pixels = readPng(folder / "flat.png");
    ASSERT_EQ(pixels.size(), 750u * 750u);
    const Rgb green{0, 255, 0};
    const Rgb white{255, 255, 255};
    // Pixels lie row by row, so (x, y) is at y * 750 + x; (300, 180) is element 135300.
    auto at = [&pixels](int x, int y) { return pixels[static_cast<std::size_t>(y) * 750 + x]; };

    EXPECT_EQ(at(300, 180), green);
    EXPECT_EQ(at(300, 160), green);  // the top edge y = 160 is in
    EXPECT_EQ(at(300, 159), white);
    EXPECT_EQ(at(300, 207), green);
    EXPECT_EQ(at(300, 208), white);  // the bottom edge y = 208 is out
    EXPECT_EQ(at(185, 185), green);  // on the left edge: in
    EXPECT_EQ(at(184, 185), white);
    EXPECT_EQ(at(374, 170), green);  // the right edge x = 375 is out
    EXPECT_EQ(at(375, 170), white);
    // Row y holds x = y .. 374; the two triangles share their diagonal without a gap.
    std::size_t filled = 0;
    for (const Rgb& p : pixels) {
        filled += p == green ? 1 : 0;
        // Only the two pure colours may occur, so a blended edge pixel fails the test.
        ASSERT_TRUE(p == green || p == white);
    }
    // Row y holds 375 - y pixels, and y runs from 160 to 207: 48 * 375 - 8808 = 9192. A gap along
    // the diagonal or one edge pixel too many changes the sum.
    EXPECT_EQ(filled, 9192u);

    // The SVG of the same frame has the same two triangles.
    ASSERT_EQ(render({"flat.dat", "-o", "flat.svg"}).status, 0);
    const auto drawn = polygons(readFile(folder / "flat.svg"));
    ASSERT_EQ(drawn.size(), 2u);
    // "ff00" is pure green, #00ff00 in the SVG, with its leading zeros dropped by describe. The
    // two triangles share the diagonal from (160,160) to (375,208).
    EXPECT_EQ(describe(drawn[0].corners, drawn[0].colour), "(208,208) (160,160) (375,208) colour ff00");
    EXPECT_EQ(describe(drawn[1].corners, drawn[1].colour), "(160,160) (375,160) (375,208) colour ff00");
}

TEST_F(RenderTool, FailedRunLeavesAnEarlierPictureAloneAndASuccessfulOneReplacesIt) {
    writeFile(folder / "bad.dat", "0 1 1\n2 2\n1 x\n");
    writeFile(folder / "picture.svg", "earlier");
    EXPECT_EQ(render({"bad.dat", "-o", "picture.svg"}).status, 1);
    EXPECT_EQ(readFile(folder / "picture.svg"), "earlier");

    writeFile(folder / "good.dat", gridFile(2, 2));
    EXPECT_EQ(render({"good.dat", "-o", "picture.svg"}).status, 0);
    EXPECT_EQ(polygons(readFile(folder / "picture.svg")).size(), 2u);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"bad.dat", "good.dat", "picture.svg"}));
    // Written like any new file, not private to its owner.
    struct stat info {};
    ASSERT_EQ(stat((folder / "picture.svg").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IRGRP, 0u);
}

TEST_F(RenderTool, FileNamesThatStartWithADash) {
    writeFile(folder / "-grid.dat", gridFile(3, 3));
    writeFile(folder / "--grid.dat", gridFile(2, 2));
    // The value after -o is taken as it stands, even with a dash in front, while the surface needs
    // "--" before it. The two grids differ in size, 8 triangles against 2, so the count shows
    // which one was read.
    const Outcome dash = render({"-o", "-a.svg", "--", "-grid.dat"});
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(polygons(readFile(folder / "-a.svg")).size(), 8u);

    const Outcome ended = render({"-o", "b.svg", "--", "--grid.dat"});
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(polygons(readFile(folder / "b.svg")).size(), 2u);

    // Without "--" each is an unknown option, never taken for a file.
    EXPECT_EQ(render({"--grid.dat", "-o", "c.svg"}).status, 2);
    EXPECT_EQ(render({"-grid.dat", "-o", "c.svg"}).status, 2);
}

TEST_F(RenderTool, StepSpellingsAndOrder) {
    writeFile(folder / "grid.dat", gridFile(4, 4));
    // These three runs are ASSERTs because readFile returns an empty string for a missing file,
    // and two missing pictures would compare as equal.
    ASSERT_EQ(render({"grid.dat", "-o", "a.svg", "--step", "Zoom=2", "--step", "TranslationX=1"}).status, 0);
    // In the joined form the first '=' ends the option and the second separates the operation from
    // its count; a plus sign before the count is accepted.
    ASSERT_EQ(render({"grid.dat", "--step=Zoom=+2", "--step=TranslationX=1", "-o", "b.svg"}).status, 0);
    ASSERT_EQ(render({"grid.dat", "-o", "c.svg", "--step", "TranslationX=1", "--step", "Zoom=2"}).status, 0);
    EXPECT_EQ(readFile(folder / "a.svg"), readFile(folder / "b.svg"));
    // Zooming scales the translation too: the order of the steps shows.
    EXPECT_NE(readFile(folder / "a.svg"), readFile(folder / "c.svg"));
}

TEST(Samples, GeneratorMakesTheBundledFiles) {
    std::string pattern = (fs::temp_directory_path() / "morvane-samples-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    // The generator gets "." as its argument while running in the new folder, and its files are
    // looked for there.
    const Outcome outcome = runIn(folder, MORVANE_MAKE_SAMPLES, {"."});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    for (const char* name : {"surf40.dat", "ridge24x60.dat", "basin32.dat"}) {
        // The comparison is byte for byte, so a change to the generator's numbers or their
        // formatting requires new bundled files.
        EXPECT_EQ(readFile(folder / name), readFile(fs::path(dataFolder) / name)) << name;
    }
    fs::remove_all(folder);

    // surf40.dat is 40 x 40 and basin32.dat goes below zero.
    std::istringstream surf40(readFile(fs::path(dataFolder) / "surf40.dat"));
    double light[3];
    int rows = 0;
    int cols = 0;
    surf40 >> light[0] >> light[1] >> light[2] >> rows >> cols;
    EXPECT_EQ(rows, 40);
    EXPECT_EQ(cols, 40);
    EXPECT_NE(readFile(fs::path(dataFolder) / "basin32.dat").find(" -"), std::string::npos);
}

}  // namespace
}  // namespace morvane
