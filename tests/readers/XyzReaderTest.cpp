#include "readers/text/XyzReader.h"

#include <gdal.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "readers/InputReader.h"
#include "tests/support/HeightGridText.h"
#include "tests/support/SampleFolder.h"

namespace morvane::readers {
namespace {

namespace fs = std::filesystem;

class Xyz : public testing::Test {
protected:
    // Reads a file of that name and text as its name and content choose; the error's message
    // (after the file's name), empty when it was read.
    std::string read(const std::string& name, const std::string& text,
                     std::optional<grid::GridLimit> limit = {}) {
        const std::string path = folder.path(name);
        std::ofstream(path, std::ios::binary) << text;
        const ReadSettings settings{limit, {}, &err};
        grid = grid::HeightGrid{};
        const std::string message = readInput(path, InputFormat::Automatic, settings, grid).message();
        return message.starts_with(path) ? message.substr(path.size()) : message;
    }

    // The heights read, void cells as "void".
    std::string heights() const { return test::heightsOf(grid); }

    test::SampleFolder folder;
    std::ostringstream err;
    grid::HeightGrid grid;
};

// The lines of a 3 x 4 grid with x from 10 every 5 and y from -2 every 0.5, heights 10 r + c
// for the row r counted from the north (the largest y) and the column c from the west.
std::vector<std::string> gridLines(const std::string& separator) {
    std::vector<std::string> lines;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            std::ostringstream line;
            line << 10 + 5 * c << separator << -2 + 0.5 * (2 - r) << separator << 10 * r + c << "\n";
            lines.push_back(line.str());
        }
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines, const std::string& header = "") {
    std::string text = header;
    for (const std::string& line : lines) {
        text += line;
    }
    return text;
}

// As the raster reader hands a raster over, to be drawn as it lies: rows from the south.
const std::string northUp = "3x4: 20 21 22 23 10 11 12 13 0 1 2 3";

TEST_F(Xyz, AGridInAnyOrderIsTheRasterItMakesNorthUp) {
    std::vector<std::string> lines = gridLines(" ");
    std::mt19937 random(18);
    std::vector<std::string> shuffled = lines;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<std::string> southFirst = lines;
    std::reverse(southFirst.begin(), southFirst.end());
    std::vector<std::string> commas = gridLines(",");
    std::vector<std::string> semicolons = gridLines(";");
    struct Case {
        std::string name;
        std::string text;
    };
    const Case cases[] = {
        {"rows.xyz", joined(lines)},
        {"shuffled.xyz", joined(shuffled)},
        {"south-first.xyz", joined(southFirst, "x y z\n")},
        // By content, whatever the name.
        {"shuffled.txt", joined(shuffled)},
        {"grid", joined(southFirst)},
        {"points.csv", joined(commas, "X,Y,Z\n")},
        {"points.dat.txt", joined(semicolons, "\"x\";\"y\";\"z\"\r\n")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.name, c.text), "") << c.name;
        EXPECT_EQ(heights(), northUp) << c.name;
        EXPECT_EQ(grid.sourceRows, 3);
        EXPECT_EQ(grid.sourceCols, 4);
        ASSERT_TRUE(grid.ground) << c.name;
        EXPECT_EQ(grid.ground->width, 5);
        EXPECT_EQ(grid.ground->height, 0.5);
        EXPECT_FALSE(grid.light);
    }
    // The same grid as matrix text, rows in the file's order: the southern row first.
    EXPECT_EQ(read("grid.txt", "20 21 22 23\n10 11 12 13\n0 1 2 3\n"), "");
    EXPECT_EQ(heights(), northUp);
}

TEST_F(Xyz, MissingPointsAreVoidAndVoidHeightsToo) {
    std::vector<std::string> lines = gridLines(" ");
    lines.erase(lines.begin() + 5);  // row 1, column 1
    lines[0] = "10 -1 NA\n";
    lines[1] = "15 -1 nan\n";
    EXPECT_EQ(read("holes.xyz", joined(lines)), "");
    EXPECT_EQ(heights(), "3x4: 20 21 22 23 10 void 12 13 void void 2 3");
    // A whole column missing inside the grid is void too; the grid spans the points.
    EXPECT_EQ(read("gap.xyz", "0 0 1\n3 0 4\n0 1 5\n2 1 7\n"), "");
    EXPECT_EQ(heights(), "2x4: 1 void void 4 5 void 7 void");
}

TEST_F(Xyz, ReducedAsTheOtherReadersReduce) {
    std::string xyz;
    std::string matrix;
    for (int r = 0; r < 7; ++r) {
        std::string row;  // matrix text's rows from the south, as the grid is drawn
        for (int c = 0; c < 5; ++c) {
            const double h = r * 1.25 - c * 0.5 + (r * c % 3);
            xyz = std::to_string(c) + " " + std::to_string(7 - r) + " " + std::to_string(h) + "\n" + xyz;
            row += std::to_string(h) + (c < 4 ? " " : "\n");
        }
        matrix = row + matrix;
    }
    EXPECT_EQ(read("big.txt", matrix, grid::GridLimit{3, 2}), "");
    const grid::HeightGrid fromMatrix = grid;
    EXPECT_EQ(read("big.xyz", xyz, grid::GridLimit{3, 2}), "");
    EXPECT_EQ(grid.rows, fromMatrix.rows);
    EXPECT_EQ(grid.cols, fromMatrix.cols);
    EXPECT_EQ(grid.rowFactor, fromMatrix.rowFactor);
    EXPECT_EQ(grid.colFactor, fromMatrix.colFactor);
    EXPECT_EQ(std::vector<double>(grid.heights.begin(), grid.heights.end()),
              std::vector<double>(fromMatrix.heights.begin(), fromMatrix.heights.end()));
    ASSERT_TRUE(grid.ground);
    EXPECT_EQ(grid.ground->width, 3);  // the blocks' size
    EXPECT_EQ(grid.ground->height, 3);
}

// Read as a north-up GeoTIFF of the same heights is: the two kinds of raster lie the same way.
TEST_F(Xyz, LiesAsTheSameNorthUpGeoTiff) {
    GDALAllRegister();
    const std::string tif = folder.path("same.tif");
    GDALDatasetH dataset =
        GDALCreate(GDALGetDriverByName("GTiff"), tif.c_str(), 4, 3, 1, GDT_Float64, nullptr);
    ASSERT_NE(dataset, nullptr);
    double transform[6] = {7.5, 5, 0, -0.75, 0, -0.5};  // cell centres at x 10..25, y -1..-2
    EXPECT_EQ(GDALSetGeoTransform(dataset, transform), CE_None);
    std::vector<double> values = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, 4, 3, values.data(), 4, 3,
                           GDT_Float64, 0, 0),
              CE_None);
    GDALClose(dataset);
    grid = grid::HeightGrid{};
    const ReadSettings settings{{}, {}, &err};
    ASSERT_FALSE(readInput(tif, InputFormat::Automatic, settings, grid));
    const std::string fromRaster = heights();
    EXPECT_EQ(read("same.xyz", joined(gridLines("\t"))), "");
    EXPECT_EQ(heights(), fromRaster);
}

TEST_F(Xyz, WhatIsWrongAndWhere) {
    struct Case {
        std::string name;
        std::string text;
        std::string message;  // after the file's name
    };
    const Case cases[] = {
        // GDAL's own XYZ driver falls over this one; ours names the byte.
        {"hostile.xyz", "X,Y,Z\n\xff,2,3\n2,2,2\nNAN,1,2\n", ":2: '\\377' is not a number (value 1)"},
        {"nan.xyz", "X,Y,Z\n1,2,3\n2,2,2\nNAN,1,2\n", ":4: 'NAN,1,2': a point needs an x and a y"},
        {"irregular.xyz", "0 0 1\n1 0 1\n2 0 1\n3.5 0 1\n0 1 1\n1 1 1\n2 1 1\n3.5 1 1\n",
         ":4: x 3.5 is off the grid of the other points (x every 1 from 0)"},
        {"rows.xyz", "0 0 1\n0 1 1\n0 2 1\n1 2.25 1\n1 1 1\n",
         ":4: y 2.25 is off the grid of the other points (y every 1 from 0)"},
        {"twice.xyz", "0 0 1\n1 0 2\n0 1 3\n1 1 4\n1 0 5\n0 1 6\n",
         ":5: a second point at x 1, y 0 (the first is on line 2)"},
        // The first line of the file that repeats a point, not the first repeat in the grid's order.
        {"twice-later.xyz", "0 0 1\n1 0 2\n0 1 3\n1 1 4\n0 1 5\n1 0 6\n",
         ":5: a second point at x 0, y 1 (the first is on line 3)"},
        {"thrice.xyz", "0 0 1\n1 0 2\n1 0 3\n1 0 4\n",
         ":3: a second point at x 1, y 0 (the first is on line 2)"},
        {"no-y.xyz", "0 0 1\n1 NA 2\n", ":2: '1 NA 2': a point needs an x and a y"},
        // A fifth of a percent of a step off is off the grid.
        {"nearly.xyz", "0 0 1\n1 0 1\n2 0 1\n3.002 0 1\n",
         ":4: x 3.002 is off the grid of the other points (x every 1 from 0)"},
        {"four.xyz", "0 0 1\n1 0 2 3\n", ":2: '1 0 2 3': 4 values, but a point of XYZ has 3 (x, y, z)"},
        {"comma.xyz", "0;0;1,5\n",
         ":1: '0;0;1,5': a decimal comma; write numbers with a decimal point (1.5, not 1,5)"},
        {"far.xyz", "0 0 1\n1 0 1\n1e9 0 1\n",
         ": 3 points on a grid of 1 x 1000000001 points: too few for a grid (x every 1, y every 0)"},
        {"far-too.xyz", "0 0 1\n1 0 1\n1e300 0 1\n",
         ": 3 points on a grid of 1 x 1073741825 points: too few for a grid (x every 1, y every 0)"},
        {"names.xyz", "x y z\n", ": no point (lines of x, y, z)"},
        {"long.xyz", "0 0 1\n1 0 " + std::string(70, '7') + "x\n",
         ":2: '" + std::string(70, '7').substr(0, 60) + "...' is not a number (value 3)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.name, c.text), c.message) << c.name;
        EXPECT_TRUE(grid.empty()) << c.name;
    }
}

// Each axis's step is the commonest distance between its coordinates, made exact over the span: as
// written in decimal to a few digits, or the same coordinate in two spellings, the points still
// make their grid. A grid of one row or one column has square cells.
TEST_F(Xyz, AxesFitCoordinatesAsWritten) {
    std::string far = "1x61: 1 2";
    for (int i = 0; i < 58; ++i) {
        far += " void";
    }
    far += " 3";
    struct Case {
        std::string name;
        std::string text;
        std::string heights;
        double width;
        double height;
    };
    const Case cases[] = {
        // Thirds to four digits: a hundredth of a percent off the step.
        {"thirds.xyz", "0 0 1\n0.3333 0 2\n0.6667 0 3\n1 0 4\n", "1x4: 1 2 3 4", 1.0 / 3, 1.0 / 3},
        // Tenths, whose distances as doubles differ in their last bits: the span over its steps.
        {"tenths.xyz", "0 0 1\n0.1 0 2\n0.2 0 3\n0.3 0 4\n0.4 0 5\n0.5 0 6\n0.6 0 7\n0.7 0 8\n",
         "1x8: 1 2 3 4 5 6 7 8", 0.7 / 7, 0.7 / 7},
        // The second row's x one unit in the last place above the first's: one column each.
        {"spellings.xyz",
         "1 0 1\n2 0 2\n3 0 3\n1.0000000000000002 1 4\n2.0000000000000004 1 5\n3.0000000000000004 1 6\n",
         "2x3: 1 2 3 4 5 6", (3.0000000000000004 - 1) / 2, 1},
        // Eastings every 0.1 with every third point missing: the single steps, each rounded its own
        // way, still outnumber the double ones.
        {"gaps.xyz",
         "5000 0 1\n5000.1 0 2\n5000.3 0 3\n5000.4 0 4\n5000.6 0 5\n5000.7 0 6\n5000.9 0 7\n5001 0 8\n"
         "5001.2 0 9\n",
         "1x13: 1 2 void 3 4 void 5 6 void 7 8 void 9", (5001.2 - 5000) / 12, (5001.2 - 5000) / 12},
        {"column-spellings.xyz", "1 0 1\n1.0000000000000002 1 2\n", "2x1: 1 2", 1, 1},
        {"column.xyz", "5 0 1\n5 2 2\n5 4 3\n", "3x1: 1 2 3", 2, 2},
        {"row.xyz", "0 1 1\n3 1 2\n6 1 3\n", "1x3: 1 2 3", 3, 3},
        {"point.xyz", "4 7 9\n", "1x1: 9", 1, 1},
        // A small grid may be mostly void.
        {"far.xyz", "0 0 1\n1 0 2\n60 0 3\n", far, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.name, c.text), "") << c.name;
        EXPECT_EQ(heights(), c.heights) << c.name;
        ASSERT_TRUE(grid.ground) << c.name;
        EXPECT_EQ(grid.ground->width, c.width) << c.name;
        EXPECT_EQ(grid.ground->height, c.height) << c.name;
    }
}

}  // namespace
}  // namespace morvane::readers
