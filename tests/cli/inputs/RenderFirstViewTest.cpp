#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "scene/Commands.h"
#include "tests/cli/PngPixels.h"
#include "tests/cli/ToolProcess.h"
#include "tests/support/AnimationDecoding.h"
#include "tests/support/FrameBounds.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr int frame = 750;
constexpr std::uint32_t white = 0xFFFFFF;
constexpr std::uint32_t undersideGrey = 0x999999;

using RenderFirstView = ToolRun;

// The heights of a surface data file, after its light and counts, and the counts.
struct DatGrid {
    int rows = 0;
    int cols = 0;
    std::vector<double> heights;
    double at(int i, int j) const { return heights[static_cast<std::size_t>(i * cols + j)]; }
};

DatGrid datOf(const std::string& text) {
    std::istringstream in(text);
    double light[3];
    DatGrid grid;
    in >> light[0] >> light[1] >> light[2] >> grid.rows >> grid.cols;
    for (double h; in >> h;) {
        grid.heights.push_back(h);
    }
    return grid;
}

// Rows of a map from north to south, each from west to east.
const std::vector<std::vector<double>> map{{7, 8, 9, 12}, {4, 5, 6, 10}, {0, 2, 3, 11}};

std::string rowsOf(const std::vector<std::vector<double>>& rows, const char* separator) {
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t j = 0; j < row.size(); ++j) {
            text += (j > 0 ? separator : "") + std::to_string(row[j]);
        }
        text += "\n";
    }
    return text;
}

// The grid --write-dat writes for the first view lies north away: its rows run from west to east
// and each row from north to south, so the viewer's default observer, who looks along the rows from
// the last column's side, has north away and east on the right. Rasters (rows from the north) and
// matrix text (line i is y = i, from the south) alike; --view viewer keeps the grid as read.
TEST_F(RenderFirstView, TheWrittenGridLiesNorthAway) {
    writeFile(folder / "map.asc",
              "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 30\n" + rowsOf(map, " "));
    std::vector<std::vector<double>> fromSouth(map.rbegin(), map.rend());
    writeFile(folder / "map.txt", rowsOf(fromSouth, " "));
    for (const char* input : {"map.asc", "map.txt"}) {
        const Outcome outcome = render({input, "--write-dat", "map.dat"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const DatGrid dat = datOf(readFile(folder / "map.dat"));
        ASSERT_EQ(dat.rows, 4) << input;
        ASSERT_EQ(dat.cols, 3) << input;
        // Heights are mapped by one increasing rule: the order of the map's values is kept. Row r
        // is the map's column r, column c its row c from the north.
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) {
                for (int r2 = 0; r2 < 4; ++r2) {
                    for (int c2 = 0; c2 < 3; ++c2) {
                        EXPECT_EQ(dat.at(r, c) < dat.at(r2, c2), map[c][r] < map[c2][r2]) << input;
                    }
                }
            }
        }
        // Standard error says which clicks show it so in the viewer.
        EXPECT_EQ(
            outcome.err.rfind("morvane-render: " + std::string(input) +
                                  ": first view: from the south, 30 degrees up, north away; "
                                  "morvane.exe shows 'map.dat' so after --step RotateObserverElevation=6 "
                                  "--step Zoom=",
                              0),
            0u)
            << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
    // The viewer's own view keeps the grid's order: text as read, a raster from the south.
    ASSERT_EQ(render({"map.txt", "--write-dat", "viewer.dat", "--view", "viewer"}).err, "");
    const DatGrid asRead = datOf(readFile(folder / "viewer.dat"));
    ASSERT_EQ(asRead.rows, 3);
    EXPECT_LT(asRead.at(0, 0), asRead.at(2, 3));
    EXPECT_LT(asRead.at(2, 2), asRead.at(0, 3));
}

// A grid that is not square is written as the grid it is, with no floor cells, and a long strip
// of a small text stays small in memory.
TEST_F(RenderFirstView, AGridThatIsNotSquareKeepsItsCells) {
    std::string strip;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2048; ++j) {
            strip += (j > 0 ? " " : "") + std::to_string((i * 7 + j) % 10);
        }
        strip += "\n";
    }
    writeFile(folder / "strip.txt", strip);
    const Outcome outcome = render({"strip.txt", "-o", "strip.png", "--write-dat", "strip.dat"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const DatGrid dat = datOf(readFile(folder / "strip.dat"));
    EXPECT_EQ(dat.rows, 2048);
    EXPECT_EQ(dat.cols, 2);
    EXPECT_EQ(dat.heights.size(), 4096u);
    EXPECT_LT(outcome.maxResidentKb, 100 * 1024);
    const Pixels pixels = readPng(folder / "strip.png", frame);
    const test::FrameBounds b = test::boundsOf(pixels, frame, frame);
    EXPECT_FALSE(b.touchesEdge());
    EXPECT_GT(b.right - b.left, frame * 85 / 100) << "the strip runs across, framed whole";
}

// A plane with a bump, and the same with a hole of cells without data in its middle, given in
// every way an input says "no data": the picture of the hole is the picture of the plane with the
// hole's triangles left out, so the background shows through there and nowhere else changes.
TEST_F(RenderFirstView, VoidsAreLeftOutAndTheBackgroundShowsThrough) {
    constexpr int n = 24;
    const auto inHole = [](int i, int j) { return i >= 9 && i < 15 && j >= 9 && j < 15; };
    const auto height = [](int i, int j) {
        return std::exp(-((i - 4) * (i - 4) + (j - 19) * (j - 19)) / 8.0);
    };
    std::string whole, csv, na, asc, xyz;
    asc = "ncols 24\nnrows 24\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const std::string h = std::to_string(height(i, j));
            const bool hole = inHole(i, j);
            const char* gap = j > 0 ? " " : "";
            whole += gap + h;
            na += gap + (hole ? std::string("NA") : h);
            csv += (j > 0 ? "," : "") + (hole ? std::string() : h);
            // The raster's first line is its northern row: the row of y = n - 1.
            const std::string north = std::to_string(height(n - 1 - i, j));
            asc += gap + (inHole(n - 1 - i, j) ? std::string("-9999") : north);
            if (!hole) {
                xyz += std::to_string(j) + " " + std::to_string(i) + " " + h + "\n";
            }
        }
        whole += "\n";
        na += "\n";
        csv += "\n";
        asc += "\n";
    }
    writeFile(folder / "whole.txt", whole);
    writeFile(folder / "na.txt", na);
    writeFile(folder / "empty.csv", csv);
    writeFile(folder / "nodata.asc", asc);
    writeFile(folder / "missing.xyz", xyz);
    ASSERT_EQ(render({"whole.txt", "-o", "whole.png"}).status, 0);
    const Pixels plane = readPng(folder / "whole.png", frame);
    ASSERT_FALSE(plane.empty());
    for (const char* input : {"na.txt", "empty.csv", "nodata.asc", "missing.xyz"}) {
        const Outcome outcome =
            render({input, "--colour", "green", "-o", "hole.png", "--write-dat", "hole.dat"});
        ASSERT_EQ(outcome.status, 0) << input << ": " << outcome.err;
        const Pixels hole = readPng(folder / "hole.png", frame);
        ASSERT_EQ(hole.size(), plane.size()) << input;
        std::size_t changed = 0;
        std::size_t otherwise = 0;
        for (std::size_t k = 0; k < plane.size(); ++k) {
            if (hole[k] != plane[k]) {
                ++(hole[k] == white ? changed : otherwise);
            }
        }
        // The 5 x 5 cells between the hole's points, and the triangles beside them, show white.
        EXPECT_GT(changed, plane.size() / 100) << input;
        EXPECT_EQ(otherwise, 0u) << input;
        // The surface data file has no voids: the hole lies at the lowest height, and that is said.
        const DatGrid dat = datOf(readFile(folder / "hole.dat"));
        ASSERT_EQ(dat.heights.size(), std::size_t{n * n}) << input;
        EXPECT_TRUE(
            std::all_of(dat.heights.begin(), dat.heights.end(), [](double h) { return std::isfinite(h); }));
        EXPECT_NE(outcome.err.find(": --write-dat: the 36 cells without data lie at the lowest height, as a "
                                   "surface data file has no voids; the picture leaves them out\n"),
                  std::string::npos)
            << input << ": " << outcome.err;
    }
}

// From below, the underside is one neutral grey, unlit; the viewer's frame of the written file
// keeps its lit green there, and from above neither shows any grey.
TEST_F(RenderFirstView, TheUndersideSeenFromBelowIsGrey) {
    std::string text;
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 30; ++j) {
            text += (j > 0 ? " " : "") + std::to_string(std::sin(i / 5.0) + std::cos(j / 7.0));
        }
        text += "\n";
    }
    writeFile(folder / "waves.txt", text);
    const Outcome above = render({"waves.txt", "-o", "above.png", "--write-dat", "waves.dat"});
    ASSERT_EQ(above.status, 0) << above.err;
    const Pixels top = readPng(folder / "above.png", frame);
    EXPECT_EQ(std::count(top.begin(), top.end(), undersideGrey), 0);

    const std::vector<std::string> below{"--step", "RotateObserverElevation=-15"};
    std::vector<std::string> arguments{"waves.txt", "-o", "below.png"};
    arguments.insert(arguments.end(), below.begin(), below.end());
    ASSERT_EQ(render(arguments).status, 0);
    const Pixels under = readPng(folder / "below.png", frame);
    const test::FrameBounds b = test::boundsOf(under, frame, frame);
    ASSERT_GT(b.drawn, 10000);
    EXPECT_GT(std::count(under.begin(), under.end(), undersideGrey), b.drawn * 9 / 10);

    std::vector<std::string> viewer{"waves.dat", "-o", "viewer.png"};
    const std::vector<std::string> steps = test::firstViewStepsIn(above.err);
    viewer.insert(viewer.end(), steps.begin(), steps.end());
    viewer.insert(viewer.end(), below.begin(), below.end());
    ASSERT_EQ(render(viewer).status, 0);
    const Pixels dat = readPng(folder / "viewer.png", frame);
    EXPECT_EQ(std::count(dat.begin(), dat.end(), undersideGrey), 0);
    EXPECT_EQ(test::boundsOf(dat, frame, frame).drawn, b.drawn) << "the same triangles, lit";
}

// An animation starts at the first view: its first frame is the still picture, the next one the
// first step from there.
TEST_F(RenderFirstView, AnAnimationStartsAtTheFirstView) {
    writeFile(folder / "hill.txt", "0 1 0 0\n1 3 1 0\n0 1 2 1\n");
    ASSERT_EQ(render({"hill.txt", "-o", "still.png"}).status, 0);
    ASSERT_EQ(render({"hill.txt", "-o", "zoomed.png", "--step", "Zoom=1"}).status, 0);
    const Outcome outcome = render({"hill.txt", "-o", "turn.webp", "--animate", "--step", "Zoom=1"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const testing::Decoded animation =
        testing::decodeWebp(testing::readBytes((folder / "turn.webp").string()));
    ASSERT_TRUE(animation.ok) << animation.error;
    ASSERT_EQ(animation.frames.size(), 2u);
    EXPECT_TRUE(animation.frames[0].pixels == readPng(folder / "still.png", frame));
    EXPECT_TRUE(animation.frames[1].pixels == readPng(folder / "zoomed.png", frame));
}

// view.html replays the first view's clicks before the steps given; the page's own build is not
// needed to see them in the surface it carries.
TEST_F(RenderFirstView, ThePageOpensAtTheFirstView) {
    writeFile(folder / "template.html", "<html><!--morvane-surface--></html>");
    writeFile(folder / "hill.txt", "0 1 0\n1 3 1\n0 1 0\n");
    const Outcome dat = render({"hill.txt", "--write-dat", "hill.dat"});
    const std::vector<std::string> steps = test::firstViewStepsIn(dat.err);
    ASSERT_FALSE(steps.empty()) << dat.err;
    std::string expected;
    for (std::size_t k = 1; k < steps.size(); k += 2) {
        const std::string& step = steps[k];
        const std::string name = step.substr(0, step.find('='));
        for (const OperationName& operation : operations) {
            if (name == operation.menuText) {
                expected += std::to_string(operation.command) + ":" + step.substr(step.find('=') + 1) + " ";
            }
        }
    }
    expected += std::to_string(cmd::Zoom) + ":2";
    const Outcome page = render({"hill.txt", "-o", "view.html", "--step", "Zoom=2"}, [this] {
        setenv("MORVANE_VIEWER_PAGE", (folder / "template.html").c_str(), 1);
    });
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_NE(readFile(folder / "view.html").find("data-steps=\"" + expected + "\" data-underside=\"grey\""),
              std::string::npos)
        << expected;
    // The viewer's view: only the steps given.
    ASSERT_EQ(render({"hill.txt", "-o", "viewer.html", "--step", "Zoom=2", "--view", "viewer"},
                     [this] { setenv("MORVANE_VIEWER_PAGE", (folder / "template.html").c_str(), 1); })
                  .status,
              0);
    EXPECT_NE(readFile(folder / "viewer.html").find("data-steps=\"" + std::to_string(cmd::Zoom) + ":2\""),
              std::string::npos);
}

}  // namespace
}  // namespace morvane
