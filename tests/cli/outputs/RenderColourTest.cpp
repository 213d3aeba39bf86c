#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/Conversion.h"
#include "grid/colour/HeightColours.h"
#include "platform/raster/RasterWindow.h"
#include "scene/Commands.h"
#include "scene/Scene.h"
#include "tests/cli/PngPixels.h"
#include "tests/cli/ToolProcess.h"
#include "tests/support/AnimationDecoding.h"
#include "writers/ColourBar.h"

// Colour by height through morvane-render: its frames against the frame built here from the same
// fills with the colour rule applied by hand, and the colour bar below the frame.
// The file's own namespace: its helpers' names stay apart from those of the files it is compiled with.
namespace morvane::colour_test {
namespace {

namespace fs = std::filesystem;
using grid::ColourMap;

constexpr int rows = 7;
constexpr int cols = 9;

// Heights with a sea floor, a slope and a peak, every one distinct enough to colour apart.
std::vector<double> heights() {
    std::vector<double> h;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            h.push_back(i < 2 ? -40.0 : (i * i * 13 + j * 7 + (i * j) % 4) * 1.25);
        }
    }
    return h;
}

std::string csvOf(const std::vector<double>& values) {
    std::ostringstream text;
    text.precision(17);
    for (std::size_t k = 0; k < values.size(); ++k) {
        text << values[k] << ((k + 1) % cols == 0 ? "\n" : ",");
    }
    return text.str();
}

// The viewer's darkening of a channel by the light cosine, as it darkens its green.
std::uint32_t darkenedByHand(std::uint32_t channel, double lightCos) {
    return static_cast<std::uint32_t>(toInt(std::fabs(lightCos) * channel) & 0xFF);
}

class RenderColour : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTemporaryFolder("morvane-render-colour");
        ASSERT_FALSE(folder.empty());
        writeFile(folder / "hills.csv", csvOf(heights()));
    }
    void TearDown() override { fs::remove_all(folder); }

    Outcome render(const std::vector<std::string>& arguments) { return runIn(folder, tool, arguments); }

    fs::path folder;
};

// The fraction of terrain hinged at sea level, by hand: the sea's blues (the map's first 15%) from
// the lowest height up to sea level, the land's colours (from 25%) from sea level to the highest.
double terrainByHand(double mean, double lowest, double seaLevel, double highest) {
    return mean < seaLevel ? 0.15 * (mean - lowest) / (seaLevel - lowest)
                           : 0.25 + 0.75 * (mean - seaLevel) / (highest - seaLevel);
}

// The frame of the surface --write-dat wrote, after the same clicks, with each fill coloured by
// hand: the map's colour at the mean of its corners' heights as that surface holds them (the
// CSV's heights as drawn; terrain hinged where the CSV's 0 lies), darkened by its triangle's
// light cosine.
Pixels frameByHand(const fs::path& surfaceFile, ColourMap map, std::int32_t command, int clicks) {
    Scene scene;
    platform::Window window;
    scene.openSurface(surfaceFile.c_str());
    scene.command(command, window);
    for (int k = 0; k < clicks; ++k) {
        scene.step(StepUp);
    }
    platform::invalidate(window);
    scene.paint(window);
    const Surface& surface = *scene.surface;
    const auto at = [&surface](std::int64_t i, std::int64_t j) { return surface.heightGrid()[i][j]; };
    double lowest = at(0, 0);
    double highest = lowest;
    for (std::int64_t i = 0; i < surface.rowCount(); ++i) {
        for (std::int64_t j = 0; j < surface.colCount(); ++j) {
            lowest = std::min(lowest, at(i, j));
            highest = std::max(highest, at(i, j));
        }
    }
    std::vector<platform::Colour> pixels(750 * 750, platform::Window::background);
    const std::int64_t triangleRows = surface.triangleRows();
    EXPECT_EQ(window.fills.size(), static_cast<std::size_t>(triangleRows * surface.triangleCols()));
    for (std::size_t n = 0; n < window.fills.size(); ++n) {
        const auto r = static_cast<std::int64_t>(n) % triangleRows;
        const auto c = static_cast<std::int64_t>(n) / triangleRows;
        const std::int64_t i = r / 2;
        const double mean = r % 2 == 0 ? (at(i, c) + at(i, c + 1) + at(i + 1, c)) / 3
                                       : (at(i, c + 1) + at(i + 1, c + 1) + at(i + 1, c)) / 3;
        // The CSV's heights run from -40 to its last; its 0 lies as far up the drawn range.
        const double seaLevel = lowest + 40 / (heights().back() + 40) * (highest - lowest);
        const double fraction = map == ColourMap::Terrain ? terrainByHand(mean, lowest, seaLevel, highest)
                                                          : (mean - lowest) / (highest - lowest);
        const platform::Colour base = grid::colourAt(map, fraction);
        const double lightCos = surface.triangleGrid()[r][c].lightCos;
        const platform::Colour colour = darkenedByHand(platform::redOf(base), lightCos) |
                                        (darkenedByHand(platform::greenOf(base), lightCos) << 8) |
                                        (darkenedByHand(platform::blueOf(base), lightCos) << 16);
        platform::rasterizeTriangle(pixels, 750, 750, window.fills[n].corners, colour);
    }
    return Pixels(pixels.begin(), pixels.end());
}

TEST_F(RenderColour, EachMapsFrameIsTheSameFillsColouredByHand) {
    for (const char* map : {"terrain", "viridis", "grey"}) {
        const Outcome outcome = render({"hills.csv", "--view", "viewer", "--colour", map, "-o", "hills.png",
                                        "--write-dat", "hills.dat", "--step", "RotateObserverElevation=3"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const Pixels drawn = readPng(folder / "hills.png", 750);
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn == frameByHand(folder / "hills.dat", *grid::colourMapNamed(map),
                                         cmd::RotateObserverElevation, 3))
            << map;
    }
    // Green is the viewer's frame, the same as the input drawn as a surface data file.
    ASSERT_EQ(render({"hills.csv", "--view", "viewer", "--colour", "green", "-o", "green.png", "--write-dat",
                      "hills.dat"})
                  .status,
              0);
    ASSERT_EQ(render({"hills.dat", "-o", "dat.png"}).status, 0);
    EXPECT_EQ(readFile(folder / "green.png"), readFile(folder / "dat.png"));
    ASSERT_EQ(render({"hills.csv", "--view", "viewer", "-o", "default.png"}).status, 0);
    EXPECT_EQ(readFile(folder / "default.png"), readFile(folder / "dat.png"))
        << "text input is green by default";
}

// Below the frame, which keeps its pixels: the map from its lowest colour at the bar's first column
// to its highest at the last, over white, and the heights written in black below the ends.
void expectBar(const Pixels& withBar, const Pixels& without, int size, ColourMap map,
               platform::Colour lowestColour, platform::Colour highestColour) {
    const std::int32_t strip = writers::colourBarHeight(size);
    ASSERT_EQ(withBar.size(), static_cast<std::size_t>(size) * static_cast<std::size_t>(size + strip));
    ASSERT_EQ(without.size(), static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    EXPECT_TRUE(std::equal(without.begin(), without.end(), withBar.begin())) << "the surface's pixels stay";
    const writers::BarColumns bar = writers::colourBarColumns(size);
    const auto pixel = [&](std::int32_t x, std::int32_t y) {
        return withBar[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                       static_cast<std::size_t>(x)];
    };
    EXPECT_EQ(grid::colourAt(map, 0), lowestColour);
    EXPECT_EQ(grid::colourAt(map, 1), highestColour);
    for (std::int32_t y = bar.top; y < bar.bottom; ++y) {
        EXPECT_EQ(pixel(bar.left, y), lowestColour) << y;
        EXPECT_EQ(pixel(bar.right - 1, y), highestColour) << y;
        EXPECT_EQ(pixel(bar.left - 1, y), platform::Window::background) << y;
        EXPECT_EQ(pixel(bar.right, y), platform::Window::background) << y;
    }
    EXPECT_EQ(pixel(bar.left, bar.top - 1), platform::Window::background);
    // Black label pixels under the left half and under the right half.
    std::size_t left = 0;
    std::size_t right = 0;
    for (std::int32_t y = bar.bottom; y < size + strip; ++y) {
        for (std::int32_t x = 0; x < size; ++x) {
            if (pixel(x, y) == 0) {
                (x < size / 2 ? left : right) += 1;
            }
        }
    }
    EXPECT_GT(left, 0u);
    EXPECT_GT(right, 0u);
}

TEST_F(RenderColour, TheBarShowsTheMapsEndsBelowTheFrameInEveryKindOfPicture) {
    const std::vector<std::string> step{"--step", "RotateObserverAzimuth=2"};
    struct Case {
        const char* map;
        platform::Colour lowest;
        platform::Colour highest;
        int size;
    };
    for (const Case& c :
         {Case{"terrain", 0x00993333, 0x00FFFFFF, 750}, Case{"viridis", 0x00540144, 0x0025E7FD, 300}}) {
        const std::string size = std::to_string(c.size);
        std::vector<std::string> plain{"hills.csv", "--view", "viewer", "--colour", c.map,
                                       "--size",    size,     "-o",     "plain.png"};
        std::vector<std::string> barred{"hills.csv", "--view", "viewer",       "--colour", c.map,
                                        "--size",    size,     "--colour-bar", "-o",       "bar.png"};
        plain.insert(plain.end(), step.begin(), step.end());
        barred.insert(barred.end(), step.begin(), step.end());
        ASSERT_EQ(render(plain).status, 0);
        const Outcome outcome = render(barred);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        const int height = c.size + writers::colourBarHeight(c.size);
        const Pixels withBar = readPng(folder / "bar.png", c.size, height);
        expectBar(withBar, readPng(folder / "plain.png", c.size), c.size, *grid::colourMapNamed(c.map),
                  c.lowest, c.highest);

        // The SVG: the same polygons, then the strip, the map's ends and both heights.
        barred[barred.size() - 3] = "bar.svg";
        plain[plain.size() - 3] = "plain.svg";
        ASSERT_EQ(render(barred).status, 0);
        ASSERT_EQ(render(plain).status, 0);
        const std::string svg = readFile(folder / "bar.svg");
        const std::string without = readFile(folder / "plain.svg");
        const std::size_t polygons = without.find("<polygon");
        ASSERT_NE(polygons, std::string::npos);
        EXPECT_NE(svg.find(without.substr(polygons, without.size() - polygons - 7)), std::string::npos);
        EXPECT_NE(svg.find("height=\"" + std::to_string(height) + "\""), std::string::npos);
        char stop[80];
        std::snprintf(stop, sizeof stop, "<stop offset=\"0\" stop-color=\"#%02x%02x%02x\"/>",
                      platform::redOf(c.lowest), platform::greenOf(c.lowest), platform::blueOf(c.lowest));
        EXPECT_NE(svg.find(stop), std::string::npos) << svg;
        std::snprintf(stop, sizeof stop, "<stop offset=\"1\" stop-color=\"#%02x%02x%02x\"/>",
                      platform::redOf(c.highest), platform::greenOf(c.highest), platform::blueOf(c.highest));
        EXPECT_NE(svg.find(stop), std::string::npos) << svg;
        // Round values, 0 among them, from -40 to 655.
        EXPECT_NE(svg.find(">0</text>"), std::string::npos) << svg;
        EXPECT_NE(svg.find(c.size == 750 ? ">600</text>" : ">500</text>"), std::string::npos) << svg;
        EXPECT_EQ(svg.find(">-40</text>"), std::string::npos) << svg;
    }
}

// At --size 300 the values are still written in glyphs at least 8 pixels tall (the frame's scale
// alone would make them 6); sea level is marked across the bar; and a reduced grid's bar is
// marked from the heights as read, not from the narrower range of the averaged blocks.
TEST_F(RenderColour, TheBarIsLegibleSmallMarksSeaLevelAndShowsTheRangeAsRead) {
    ASSERT_EQ(
        render({"hills.csv", "--colour", "terrain", "--size", "300", "--colour-bar", "-o", "bar.png"}).status,
        0);
    const int height = 300 + writers::colourBarHeight(300);
    const Pixels pixels = readPng(folder / "bar.png", 300, height);
    ASSERT_FALSE(pixels.empty());
    const writers::BarColumns bar = writers::colourBarColumns(300);
    int top = height;
    int bottom = 0;
    for (int y = bar.bottom + 3; y < height; ++y) {
        for (int x = 0; x < 300; ++x) {
            if (pixels[static_cast<std::size_t>(y * 300 + x)] == 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_GE(bottom - top + 1, 8) << "the values' glyphs";
    // The 0 mark: a black column through the bar, between the sea's blue and the land's green.
    int marks = 0;
    for (int x = bar.left; x < bar.right; ++x) {
        bool through = true;
        for (int y = bar.top; y < bar.bottom; ++y) {
            through = through && pixels[static_cast<std::size_t>(y * 300 + x)] == 0;
        }
        marks += through ? 1 : 0;
    }
    EXPECT_EQ(marks, 1);

    const std::vector<std::string> common{"hills.csv", "--colour", "terrain", "--colour-bar"};
    auto whole = common;
    auto reduced = common;
    for (const char* a : {"-o", "whole.svg"}) {
        whole.emplace_back(a);
    }
    for (const char* a : {"--max-grid", "3x4", "-o", "reduced.svg"}) {
        reduced.emplace_back(a);
    }
    ASSERT_EQ(render(whole).status, 0);
    ASSERT_EQ(render(reduced).status, 0);
    const auto texts = [](const std::string& svg) { return svg.substr(svg.find("<linearGradient")); };
    EXPECT_EQ(texts(readFile(folder / "reduced.svg")), texts(readFile(folder / "whole.svg")));
}

// A grid of many small triangles seen from above: its SVG leaves out those that show no pixel, so
// it holds no more polygons than the frame has pixels, and its polygons, filled in order by the
// rasterizer, give the PNG of the same frame exactly.
TEST_F(RenderColour, AnSvgKeepsOnlyTheTrianglesThatShowAndDrawsThePicture) {
    constexpr int n = 150;
    std::ostringstream text;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            text << std::sin(i * 0.3) * std::cos(j * 0.2) * 40 + (i * 7 + j * 13) % 5
                 << (j + 1 < n ? "," : "\n");
        }
    }
    writeFile(folder / "rough.csv", text.str());
    for (const char* output : {"rough.svg", "rough.png"}) {
        ASSERT_EQ(render({"rough.csv", "--colour", "terrain", "--size", "200", "-o", output, "--step",
                          "RotateObserverElevation=5"})
                      .status,
                  0);
    }
    const std::string svg = readFile(folder / "rough.svg");
    std::vector<platform::Colour> pixels(200 * 200, platform::Window::background);
    std::size_t polygons = 0;
    for (std::size_t at = svg.find("<polygon "); at != std::string::npos;
         at = svg.find("<polygon ", at + 1)) {
        platform::WindowPoint p[3];
        unsigned colour = 0;
        ASSERT_EQ(std::sscanf(svg.c_str() + at, "<polygon points=\"%d,%d %d,%d %d,%d\" fill=\"#%6x\"",
                              &p[0].x, &p[0].y, &p[1].x, &p[1].y, &p[2].x, &p[2].y, &colour),
                  7);
        const platform::Colour bgr = ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
        platform::rasterizeTriangle(pixels, 200, 200, p, bgr);
        ++polygons;
    }
    EXPECT_GT(polygons, 0u);
    EXPECT_LE(polygons, 200u * 200u);
    EXPECT_LT(polygons, std::size_t{2 * (n - 1) * (n - 1)} / 2);
    EXPECT_TRUE(Pixels(pixels.begin(), pixels.end()) == readPng(folder / "rough.png", 200));
}

// Each frame of an animation has the bar, as the still of the same clicks has it.
TEST_F(RenderColour, EveryFrameOfAnAnimationHasTheBar) {
    const std::vector<std::string> common{"hills.csv", "--view",       "viewer", "--colour",
                                          "terrain",   "--colour-bar", "--size", "200"};
    std::vector<std::string> animate = common;
    for (const char* argument : {"-o", "turn.webp", "--animate", "--step", "Zoom=2"}) {
        animate.emplace_back(argument);
    }
    ASSERT_EQ(render(animate).status, 0);
    const testing::Decoded decoded = testing::decodeWebp(readFile(folder / "turn.webp"));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.frames.size(), 3u);
    const int height = 200 + writers::colourBarHeight(200);
    EXPECT_EQ(decoded.height, height);
    for (int zoom = 0; zoom <= 2; ++zoom) {
        std::vector<std::string> still = common;
        still.emplace_back("-o");
        still.emplace_back("still.png");
        if (zoom > 0) {
            still.emplace_back("--step");
            still.push_back("Zoom=" + std::to_string(zoom));
        }
        ASSERT_EQ(render(still).status, 0);
        EXPECT_TRUE(decoded.frames[static_cast<std::size_t>(zoom)].pixels ==
                    readPng(folder / "still.png", 200, height))
            << zoom;
    }
}

TEST_F(RenderColour, GreenDrawsNoBarAndSaysWhy) {
    ASSERT_EQ(render({"hills.csv", "--view", "viewer", "-o", "plain.png"}).status, 0);
    const Outcome outcome = render({"hills.csv", "--view", "viewer", "--colour-bar", "-o", "bar.png"});
    ASSERT_EQ(outcome.status, 0);
    EXPECT_EQ(
        outcome.err,
        "morvane-render: --colour-bar is not drawn: green colours every height alike (--colour terrain, "
        "viridis or grey colour by height)\n");
    EXPECT_EQ(readFile(folder / "bar.png"), readFile(folder / "plain.png"));
}

}  // namespace
}  // namespace morvane::colour_test
