#include <arpa/inet.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <ogr_srs_api.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "surface/Surface.h"
#include "tests/cli/ToolProcess.h"
#include "tests/cli/inputs/RenderInputSamples.h"
#include "tests/support/GeoTiffSamples.h"

namespace morvane {
namespace {

TEST_F(RenderInput, EveryKindOfInputRendersAndGivesItsGrid) {
    const double nodata = -9999;
    // Row 1, column 2 is nodata; 2 is the lowest valid height, so that cell becomes 2.
    writeGeoTiff(folder / "terrain.tif", 2, 3, {5, 2, 7, 4, nodata, 6}, GDT_Float32, &nodata);
    writeFile(folder / "terrain.asc",
              "ncols 3\nnrows 2\nxllcorner 500000\nyllcorner 4499940\ncellsize 30\nNODATA_value -9999\n"
              "5 2 7\n4 -9999 6\n");
    writeFile(folder / "header.csv", "west,middle,east\n5,2,7\n4,,6\n");
    writeFile(folder / "plain.csv", "5, 2, 7\r\n4, nan, 6\r\n");
    writeFile(folder / "matrix.txt",
              "# written by hand\n\n5\t2   7   # first row\n   \n# the second row\n4 NaN 6\n");
    writeFile(folder / "tabs", "5\t2\t7\n4\t-inf\t6\n");  // no extension: chosen by content
    writeFile(folder / "excel",
              "\xEF\xBB\xBF"
              "5,2,7\n4,,6\n");  // a byte order mark, then no header
    // Text keeps its row order; a north-up raster is handed over from south to north.
    const std::string text = "-0.8 1 0.5\n2 3\n5 2 7\n4 2 6\n";
    const std::string raster = "-0.8 1 0.5\n2 3\n4 2 6\n5 2 7\n";
    for (const char* input :
         {"terrain.tif", "terrain.asc", "header.csv", "plain.csv", "matrix.txt", "tabs", "excel"}) {
        const Outcome outcome =
            render({input, "-o", "out.png", "--write-dat", "out.dat", "--relief", "as-read"});
        ASSERT_EQ(outcome.status, 0) << input << ": " << outcome.err;
        EXPECT_EQ(outcome.err, "") << input;
        const bool isRaster = std::string(input).starts_with("terrain");
        EXPECT_EQ(readFile(folder / "out.dat"), isRaster ? raster : text) << input;
        EXPECT_EQ(readFile(folder / "out.png").substr(1, 3), "PNG") << input;
        fs::remove(folder / "out.png");
        fs::remove(folder / "out.dat");
    }
}

// Whether an SVG is the whole one with some of its polygons left out: every line of it, in order,
// a line of the whole, and every line it lacks a polygon.
bool isWholeLessPolygons(const std::string& svg, const std::string& whole) {
    std::istringstream kept(svg);
    std::istringstream all(whole);
    std::string line;
    std::string next;
    while (std::getline(kept, line)) {
        while (std::getline(all, next) && next != line) {
            if (next.rfind("<polygon ", 0) != 0) {
                return false;
            }
        }
        if (next != line) {
            return false;
        }
    }
    return !std::getline(all, next);
}

TEST_F(RenderInput, SameGridAndLightGiveTheSameFrameFromEveryReader) {
    // Heights whose decimal forms are long, so that any rounding on the way would show.
    const std::vector<double> heights{0.1, 1.0 / 3, -2.5e-3, 7.25, 1e-7, 12.0 / 7, 3.3,  -0.0, 0.7,  2.0 / 9,
                                      5.5, 1.125,   4e-5,    0.3,  9.1,  2.2,      6.02, 1.7,  0.45, -1.9};
    const int rows = 4;
    const int cols = 5;
    writeFile(folder / "grid.dat", "0.3 1 -0.45\n4 5\n" + csvOf(cols, heights, " "));
    writeFile(folder / "grid.csv", csvOf(cols, heights, ","));
    writeFile(folder / "grid.txt", "# the same grid\n" + csvOf(cols, heights, "\t"));
    writeGeoTiff(folder / "grid.tif", rows, cols, heights, GDT_Float64, nullptr, 1, true);
    // --colour green, the default of all but the raster, draws the viewer's own frame.
    for (const char* picture : {"png", "svg"}) {
        const std::string reference = std::string("dat.") + picture;
        ASSERT_EQ(render({"grid.dat", "-o", reference, "--step", "RotateObserverElevation=-2"}).status, 0);
        for (const char* input : {"grid.csv", "grid.txt", "grid.tif"}) {
            const std::string output = std::string("other.") + picture;
            const Outcome outcome =
                render({input, "--light", "0.3,1,-0.45", "--colour", "green", "-o", output, "--step",
                        "RotateObserverElevation=-2", "--relief", "as-read"});
            ASSERT_EQ(outcome.status, 0) << input << ": " << outcome.err;
            // The same pixels; an SVG of an input other than a surface data file leaves out the
            // triangles that show none, and keeps the others as they are.
            if (std::string(picture) == "png") {
                EXPECT_EQ(readFile(folder / output), readFile(folder / reference)) << input;
            } else {
                EXPECT_TRUE(isWholeLessPolygons(readFile(folder / output), readFile(folder / reference)))
                    << input;
            }
        }
    }
    // --band only picks a raster's band.
    const Outcome band = render({"grid.csv", "--band", "2", "--light", "0.3,1,-0.45", "-o", "band.svg",
                                 "--step", "RotateObserverElevation=-2", "--relief", "as-read"});
    EXPECT_EQ(band.status, 0);
    EXPECT_EQ(band.err, "morvane-render: --band is not used: grid.csv is not read as a raster\n");
    EXPECT_TRUE(isWholeLessPolygons(readFile(folder / "band.svg"), readFile(folder / "dat.svg")));
    // A surface data file keeps its own light; --light is said to be unused.
    const Outcome own =
        render({"grid.dat", "--light", "1,0,0", "-o", "own.svg", "--step", "RotateObserverElevation=-2"});
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.err, "morvane-render: --light is not used: grid.dat carries its own light vector\n");
    EXPECT_EQ(readFile(folder / "own.svg"), readFile(folder / "dat.svg"));
}

TEST_F(RenderInput, WrittenSurfaceFileReadsBackToTheSameDoublesAndFrame) {
    const std::vector<double> heights{0.1,           1.0 / 3, 2.0 / 3, 5e-324, -1e-300,
                                      123456789.123, -0.0,    1e22,    2.5,    0.30000000000000004,
                                      7.0 / 11,      -4.75};
    const int cols = 4;
    writeFile(folder / "grid.csv", csvOf(cols, heights, ","));
    const Outcome outcome = render({"grid.csv", "--light", "0.1,0.7,1e-3", "-o", "csv.png", "--write-dat",
                                    "grid.dat", "--relief", "as-read"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string text = readFile(folder / "grid.dat");
    // The shortest forms, not 17 digits.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), "0.1 0.7 0.001\n3 4\n");
    EXPECT_NE(text.find("0.1 0.3333333333333333 0.6666666666666666 5e-324\n"), std::string::npos) << text;

    // The viewer's own reader gives the same doubles, bit for bit.
    Surface surface((folder / "grid.dat").c_str());
    ASSERT_EQ(surface.readReport.status, ReadReport::Status::Complete);
    ASSERT_EQ(surface.rowCount(), 3);
    ASSERT_EQ(surface.colCount(), 4);
    EXPECT_EQ(std::signbit(surface.heightGrid()[1][2]), true);  // -0 stays -0
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            const double h = heights[static_cast<std::size_t>(i * cols + j)];
            EXPECT_EQ(std::memcmp(&surface.heightGrid()[i][j], &h, sizeof h), 0) << i << ", " << j;
        }
    }
    EXPECT_EQ(surface.lightInit.x, 0.1);
    EXPECT_EQ(surface.lightInit.z, 1e-3);
    // And the same frame.
    ASSERT_EQ(render({"grid.dat", "-o", "dat.png"}).status, 0);
    EXPECT_EQ(readFile(folder / "dat.png"), readFile(folder / "csv.png"));

    // Without -o only the surface file is written.
    ASSERT_EQ(render({"grid.dat", "--write-dat", "again.dat"}).status, 0);
    EXPECT_EQ(readFile(folder / "again.dat"), text);
}

TEST_F(RenderInput, VoidCellsTakeTheLowestValidHeight) {
    const double nodata = 0;  // a nodata value that is also an ordinary height elsewhere
    writeGeoTiff(folder / "voids.tif", 2, 4, {nan, 3, nodata, -1.5, inf, 8, -inf, 2}, GDT_Float64, &nodata);
    const Outcome outcome = render({"voids.tif", "--write-dat", "voids.dat", "--relief", "as-read"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readFile(folder / "voids.dat"), "-0.8 1 0.5\n2 4\n-1.5 8 -1.5 2\n-1.5 3 -1.5 -1.5\n");

    // The viewer's frame of it has no black and no NaN triangle: every fill is a shade of green.
    ASSERT_EQ(render({"voids.tif", "-o", "voids.svg", "--relief", "as-read"}).status, 0);
    const std::string svg = readFile(folder / "voids.svg");
    EXPECT_EQ(svg.find("fill=\"#000000\""), std::string::npos);
    EXPECT_NE(svg.find("<polygon"), std::string::npos);
}

TEST_F(RenderInput, LargeGridsAreReducedByBlockAveraging) {
    // 5 x 5 into at most 2 x 2: blocks of 3 x 3, the last ones cut to 2 cells; voids do not count.
    writeFile(folder / "five.txt",
              "1 2 3 4 5\n"
              "6 7 8 9 10\n"
              "11 12 nan 14 15\n"
              "16 17 18 19 20\n"
              "21 22 23 24 25\n");
    Outcome outcome =
        render({"five.txt", "--max-grid", "2x2", "--write-dat", "small.dat", "--relief", "as-read"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err,
              "morvane-render: five.txt: reduced 5 x 5 to 2 x 2 by averaging blocks of 3 x 3 cells\n");
    // (1+2+3+6+7+8+11+12)/8, (4+5+9+10+14+15)/6, (16+17+18+21+22+23)/6, (19+20+24+25)/4
    EXPECT_EQ(readFile(folder / "small.dat"), "-0.8 1 0.5\n2 2\n6.25 9.5\n19.5 22\n");

    // Rows and columns reduce apart; a grid within the limit is kept as it is.
    outcome = render({"five.txt", "--max-grid", "5x1", "--write-dat", "column.dat", "--relief", "as-read"});
    EXPECT_EQ(outcome.err,
              "morvane-render: five.txt: reduced 5 x 5 to 5 x 1 by averaging blocks of 1 x 5 cells\n");
    EXPECT_EQ(readFile(folder / "column.dat"), "-0.8 1 0.5\n5 1\n3\n8\n13\n18\n23\n");
    outcome = render({"five.txt", "--max-grid", "5x5", "--write-dat", "same.dat", "--relief", "as-read"});
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(readFile(folder / "same.dat").substr(0, 25), "-0.8 1 0.5\n5 5\n1 2 3 4 5\n");

    // A surface data file is reduced the same way.
    writeFile(folder / "five.dat", "0 1 0\n2 4\n1 2 3 4\n5 6 7 8\n");
    ASSERT_EQ(render({"five.dat", "--max-grid", "1x2", "--write-dat", "dat.dat"}).status, 0);
    EXPECT_EQ(readFile(folder / "dat.dat"), "0 1 0\n1 2\n3.5 5.5\n");

    // Heights near the largest double: their sums overflow, their means do not.
    writeFile(folder / "huge.txt", "1e308 1.7e308 -1.7e308 -1e308\n1.7e308 1.7e308 1 2\n");
    outcome = render({"huge.txt", "--max-grid", "1x2", "--write-dat", "huge.dat", "--relief", "as-read"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    Surface huge((folder / "huge.dat").c_str());
    ASSERT_EQ(huge.rowCount(), 1);
    ASSERT_EQ(huge.colCount(), 2);
    EXPECT_DOUBLE_EQ(huge.heightGrid()[0][0], 1.525e308);
    EXPECT_DOUBLE_EQ(huge.heightGrid()[0][1], -0.675e308);

    // A raster beyond the model's bound on points is reduced to fit it, blocks the same on both sides.
    const int rows = 2049;
    const int cols = 2048;
    std::vector<double> ramp(static_cast<std::size_t>(rows) * cols);
    for (std::size_t k = 0; k < ramp.size(); ++k) {
        ramp[k] = static_cast<double>(k % cols);
    }
    writeGeoTiff(folder / "large.tif", rows, cols, ramp, GDT_Float32);
    outcome = render({"large.tif", "--write-dat", "large.dat", "--relief", "as-read"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(
        outcome.err,
        "morvane-render: large.tif: reduced 2049 x 2048 to 1025 x 1024 by averaging blocks of 2 x 2 cells\n");
    Surface reduced((folder / "large.dat").c_str());
    ASSERT_EQ(reduced.rowCount(), 1025);
    ASSERT_EQ(reduced.colCount(), 1024);
    EXPECT_EQ(reduced.heightGrid()[0][0], 0.5);
    EXPECT_EQ(reduced.heightGrid()[1024][1023], 2046.5);  // the last row of blocks has one source row
    EXPECT_LE(std::int64_t{reduced.rowCount()} * reduced.colCount(), Surface::maxGridPoints);
}

TEST_F(RenderInput, WideRasterIsReadInPartsOfRows) {
    // One row of 40 million cells, most of them never written (a sparse tiled GeoTIFF): read in
    // parts of the row, into blocks of 5 million cells that straddle the parts.
    const int cols = 40000000;
    GDALAllRegister();
    const char* options[] = {"TILED=YES", "SPARSE_OK=TRUE", nullptr};
    GDALDatasetH wide = GDALCreate(GDALGetDriverByName("GTiff"), (folder / "wide.tif").c_str(), cols, 1, 1,
                                   GDT_Byte, const_cast<char**>(options));
    ASSERT_NE(wide, nullptr);
    GByte values[2] = {200, 100};
    EXPECT_EQ(
        GDALRasterIO(GDALGetRasterBand(wide, 1), GF_Write, 4999999, 0, 2, 1, values, 2, 1, GDT_Byte, 0, 0),
        CE_None);
    GDALClose(wide);
    // Measured against a small raster: GDAL and its libraries are loaded only for a raster.
    writeGeoTiff(folder / "small.tif", 2, 2, {1, 2, 3, 4});
    const Outcome small = render({"small.tif", "-o", "small.png"});
    const Outcome outcome =
        render({"wide.tif", "--max-grid", "1x8", "--write-dat", "wide.dat", "-o", "wide.png"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readFile(folder / "wide.dat"), "-0.8 1 0.5\n1 8\n4e-05 2e-05 0 0 0 0 0 0\n");
    // Not the 320 MB of the whole row as doubles (nor a block cache sized by the machine).
    ASSERT_EQ(small.status, 0) << small.err;
    EXPECT_LT(outcome.maxResidentKb - small.maxResidentKb, 250 * 1024);
}

TEST_F(RenderInput, GridsWithoutATriangleGiveABlankPictureAndSaySo) {
    struct Case {
        const char* name;
        std::string text;
        const char* points;
    };
    const Case cases[] = {
        {"negative.dat", "0 1 0\n-2 5\n", "-2 x 5"},
        {"row.dat", "0 1 0\n1 5\n1 2 3 4 5\n", "1 x 5"},
        {"row.csv", "1,2,3,4,5\n", "1 x 5"},
        {"column.txt", "1\n2\n3\n", "3 x 1"},
    };
    for (const Case& c : cases) {
        writeFile(folder / c.name, c.text);
        const Outcome outcome = render({c.name, "-o", "out.png"});
        EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
        EXPECT_EQ(outcome.err, std::string("morvane-render: nothing to draw: ") + c.name + " gives " +
                                   c.points +
                                   " points, and a surface needs at least 2 x 2; the picture is blank\n");
        EXPECT_EQ(readFile(folder / "out.png").substr(1, 3), "PNG") << c.name;
        fs::remove(folder / "out.png");
    }
    // A one-cell raster, too.
    writeGeoTiff(folder / "cell.tif", 1, 1, {5});
    const Outcome cell = render({"cell.tif", "-o", "out.svg"});
    EXPECT_EQ(cell.status, 0) << cell.err;
    EXPECT_NE(cell.err.find("nothing to draw: cell.tif gives 1 x 1 points"), std::string::npos) << cell.err;
}

TEST_F(RenderInput, FormatIsChosenByContentUnlessAsked) {
    writeFile(folder / "surface", "0 1 0\n2 2\n1 2\n3 4\n");    // a surface data file
    writeFile(folder / "headed", "x,y\n1,2\n3,4\n");            // CSV with a header
    writeFile(folder / "matrix.dat", "1 2 3\n4 5 6\n7 8 9\n");  // matrix text named .dat
    writeGeoTiff(folder / "raster.dat", 2, 2, {1, 2, 3, 4});    // a GeoTIFF named .dat
    struct Case {
        std::vector<std::string> arguments;
        std::string grid;
    };
    const Case cases[] = {
        {{"surface"}, "0 1 0\n2 2\n1 2\n3 4\n"},
        {{"headed"}, "-0.8 1 0.5\n2 2\n1 2\n3 4\n"},
        {{"matrix.dat", "--input-format", "text"}, "-0.8 1 0.5\n3 3\n1 2 3\n4 5 6\n7 8 9\n"},
        {{"raster.dat", "--input-format", "raster"}, "-0.8 1 0.5\n2 2\n3 4\n1 2\n"},
        {{"surface", "--input-format", "csv"}, ""},  // as CSV its rows are ragged
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--write-dat", "out.dat", "--relief", "as-read"});
        const Outcome outcome = render(arguments);
        if (c.grid.empty()) {
            EXPECT_EQ(outcome.status, 1) << c.arguments[0];
            EXPECT_NE(outcome.err.find("surface:2: a row of 2 values"), std::string::npos) << outcome.err;
            continue;
        }
        ASSERT_EQ(outcome.status, 0) << c.arguments[0] << ": " << outcome.err;
        EXPECT_EQ(readFile(folder / "out.dat"), c.grid) << c.arguments[0];
        fs::remove(folder / "out.dat");
    }
    // Read as its extension says, matrix.dat is a surface data file of light 1 2 3, 4 x 5 points
    // and only four heights.
    const Outcome asDat = render({"matrix.dat", "-o", "a.png"});
    EXPECT_EQ(asDat.status, 1);
    EXPECT_NE(
        asDat.err.find("matrix.dat:4:1: reading stopped: expected a real number for height row 1, column 5"),
        std::string::npos)
        << asDat.err;
}

// GDAL is loaded only to read a raster: a copy of the tool that finds no GDAL draws every other
// input exactly as the tool does, and for a raster says why it cannot read it and writes nothing.
TEST_F(RenderInput, OnlyRastersNeedGdal) {
    const std::string withoutGdal = MORVANE_RENDER_WITHOUT_GDAL;
    writeFile(folder / "grid.dat", "0.3 1 -0.45\n2 3\n5 2 7\n4 1.5 6\n");
    writeFile(folder / "grid.csv", "west,middle,east\n5,2,7\n4,1.5,6\n");
    writeFile(folder / "grid.txt", "5 2 7\n4 1.5 6\n");
    writeFile(folder / "tabs", "5\t2\t7\n4\t1.5\t6\n");  // chosen by content
    writeGeoTiff(folder / "grid.tif", 2, 3, {5, 2, 7, 4, 1.5, 6});
    writeFile(folder / "noise.bin", std::string("\x01\x02\x03", 3));
    for (const char* input : {"grid.dat", "grid.csv", "grid.txt", "tabs"}) {
        const std::vector<std::string> arguments{input, "--light", "0.3,1,-0.45", "-o", "out.png"};
        const Outcome tool = render(arguments);
        ASSERT_EQ(tool.status, 0) << input;
        const std::string expected = readFile(folder / "out.png");
        fs::remove(folder / "out.png");
        const Outcome outcome = runIn(folder, withoutGdal, arguments);
        ASSERT_EQ(outcome.status, 0) << input << ": " << outcome.err;
        EXPECT_EQ(outcome.err, tool.err) << input;
        EXPECT_EQ(readFile(folder / "out.png"), expected) << input;
        fs::remove(folder / "out.png");
    }
    const std::string reason = "morvane-render: cannot load GDAL (libmorvane-no-gdal.so: ";
    const auto before = namesIn(folder);
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"grid.tif"}, {"noise.bin"}, {"grid.txt", "--input-format", "raster"}}) {
        std::vector<std::string> all = arguments;
        all.insert(all.end(), {"-o", "out.png", "--write-dat", "out.dat"});
        const Outcome outcome = runIn(folder, withoutGdal, all);
        EXPECT_EQ(outcome.status, 1) << arguments[0];
        EXPECT_EQ(outcome.err.substr(0, reason.size()), reason) << outcome.err;
        EXPECT_TRUE(outcome.err.ends_with(")\n")) << outcome.err;
        EXPECT_EQ(namesIn(folder), before) << arguments[0] << " left a file";
    }
}

}  // namespace
}  // namespace morvane
