#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/PngPixels.h"
#include "tests/cli/ToolProcess.h"
#include "tests/support/GeoTiffSamples.h"

// Terrain at sea level and heights in metres through the tool: ramps of land, of sea and across
// the coast, as GeoTIFFs in metres, their pixels sorted into the sea's blues and the land's colours.
namespace morvane {
namespace {

namespace fs = std::filesystem;

// A GeoTIFF of 12 x 16 cells of 30 m in UTM zone 33 north, rising evenly from west to east.
void writeRamp(const fs::path& path, double west, double east) {
    constexpr int rows = 12;
    constexpr int cols = 16;
    GDALAllRegister();
    GDALDatasetH dataset =
        GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), cols, rows, 1, GDT_Float64, nullptr);
    ASSERT_NE(dataset, nullptr);
    test::placeInUtm33North(dataset, {500000, 30, 0, 6000000, 0, -30});
    std::vector<double> heights;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            heights.push_back(west + (east - west) * j / (cols - 1));
        }
    }
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, cols, rows, heights.data(), cols,
                           rows, GDT_Float64, 0, 0),
              CE_None);
    GDALClose(dataset);
}

// The frame's pixels that are the sea's (blue the strongest channel) and the land's (any other
// colour but the white background and the black of shading turned away).
struct Colours {
    int sea = 0;
    int land = 0;
};

Colours coloursOf(const Pixels& pixels) {
    Colours c;
    for (const std::uint32_t p : pixels) {
        const std::uint32_t r = p & 0xFF;
        const std::uint32_t g = (p >> 8) & 0xFF;
        const std::uint32_t b = (p >> 16) & 0xFF;
        if (p == 0xFFFFFF || r + g + b < 30) {
            continue;
        }
        (b > r && b > g ? c.sea : c.land) += 1;
    }
    return c;
}

using RenderSeaLevel = ToolRun;

TEST_F(RenderSeaLevel, BlueOnlyBelowZeroLandColoursFromZeroUp) {
    struct Case {
        const char* name;
        double west;
        double east;
        bool sea;
        bool land;
    };
    const Case cases[] = {
        {"low land, 416 to 1200 m", 416, 1200, false, true},
        {"sea, -5000 to -100 m", -5000, -100, true, false},
        {"a coast, -500 to 4000 m", -500, 4000, true, true},
    };
    for (const Case& c : cases) {
        writeRamp(folder / "ramp.tif", c.west, c.east);
        const Outcome outcome =
            render({"ramp.tif", "-o", "ramp.png", "--size", "200", "--step", "RotateObserverElevation=6"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.err.find("ramp.tif: relief drawn "), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(" times as tall as on the ground"), std::string::npos) << outcome.err;
        const Colours colours = coloursOf(readPng(folder / "ramp.png", 200));
        EXPECT_EQ(colours.sea > 0, c.sea) << c.name << ": " << colours.sea << " sea pixels";
        EXPECT_EQ(colours.land > 0, c.land) << c.name << ": " << colours.land << " land pixels";
        // The coast's ramp is a ninth below 0: far fewer sea pixels than land.
        if (c.sea && c.land) {
            EXPECT_LT(colours.sea * 3, colours.land) << c.name;
        }
    }
}

TEST_F(RenderSeaLevel, HeightsBeyondAnyOnEarthAreSaidAndDrawn) {
    struct Case {
        double west;
        double east;
        std::string said;  // empty when nothing is
    };
    const Case cases[] = {
        {0, 12000, "heights taken as metres reach 12000 m"},
        {-11500, 0, "heights taken as metres reach -11500 m"},
        {-10994, 8849, ""},
    };
    for (const Case& c : cases) {
        writeRamp(folder / "ramp.tif", c.west, c.east);
        const Outcome outcome = render({"ramp.tif", "-o", "ramp.png", "--size", "100"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string warning = "morvane-render: warning: ramp.tif: " + c.said +
                                    ", beyond any on Earth (9 km up, 11 km down); is their unit another?\n";
        if (c.said.empty()) {
            EXPECT_EQ(outcome.err.find("warning"), std::string::npos) << outcome.err;
        } else {
            EXPECT_NE(outcome.err.find(warning), std::string::npos) << outcome.err;
        }
        EXPECT_TRUE(fs::exists(folder / "ramp.png"));
    }
}

// The bar of a raster reduced while read spans the heights of the cells as read: a spike of one
// cell and a pit of one, which the reduction's blocks average away, still end the bar, whether the
// helper averages the blocks (whole numbers) or GDAL does (floating point).
TEST_F(RenderSeaLevel, TheBarOfAReducedRasterSpansItsCellsAsRead) {
    constexpr int rows = 12;
    constexpr int cols = 16;
    GDALAllRegister();
    for (const GDALDataType type : {GDT_Int16, GDT_Float32}) {
        GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GTiff"), (folder / "spike.tif").c_str(), cols,
                                          rows, 1, type, nullptr);
        ASSERT_NE(dataset, nullptr);
        double transform[6] = {500000, 30, 0, 6000000, 0, -30};
        EXPECT_EQ(GDALSetGeoTransform(dataset, transform), CE_None);
        std::vector<double> heights(rows * cols, 100);
        heights[5 * cols + 6] = 4321;
        heights[9 * cols + 13] = -2345;
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, cols, rows, heights.data(),
                               cols, rows, GDT_Float64, 0, 0),
                  CE_None);
        GDALClose(dataset);
        const Outcome outcome =
            render({"spike.tif", "--max-grid", "4x4", "--colour-bar", "-o", "spike.svg", "--size", "300"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string svg = readFile(folder / "spike.svg");
        // The blocks' means span -104 to 451: their bar would end at -100 and 400.
        for (const char* label : {">4000", ">-2000<"}) {
            EXPECT_NE(svg.find(label), std::string::npos) << GDALGetDataTypeName(type) << " " << label;
        }
    }
}

}  // namespace
}  // namespace morvane
