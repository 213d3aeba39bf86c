#include "readers/raster/RasterReader.h"

#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "grid/reduction/GridReduction.h"
#include "readers/InputFile.h"
#include "tests/support/HeightGridText.h"
#include "tests/support/SampleFolder.h"

namespace morvane::readers {
namespace {

namespace fs = std::filesystem;

// What a band holds besides its values.
struct BandSetting {
    std::vector<double> values;
    std::optional<double> nodata;
    double scale = 1;
    double offset = 0;
};

class Raster : public testing::Test {
protected:
    // A GeoTIFF of rows x cols cells, one band for each setting, written by GDAL itself, with the
    // fixture's geotransform and coordinate system when it has them.
    void write(int rows, int cols, const std::vector<BandSetting>& bands) {
        GDALAllRegister();
        GDALDriverH driver = GDALGetDriverByName("GTiff");
        ASSERT_NE(driver, nullptr);
        GDALDatasetH dataset = GDALCreate(driver, path.c_str(), cols, rows, static_cast<int>(bands.size()),
                                          GDT_Float64, nullptr);
        ASSERT_NE(dataset, nullptr);
        if (transform) {
            EXPECT_EQ(GDALSetGeoTransform(dataset, transform->data()), CE_None);
        }
        if (!crs.empty()) {
            OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
            EXPECT_EQ(OSRSetFromUserInput(srs, crs.c_str()), OGRERR_NONE);
            EXPECT_EQ(GDALSetSpatialRef(dataset, srs), CE_None);
            OSRDestroySpatialReference(srs);
        }
        for (std::size_t b = 0; b < bands.size(); ++b) {
            GDALRasterBandH band = GDALGetRasterBand(dataset, static_cast<int>(b) + 1);
            if (bands[b].nodata) {
                EXPECT_EQ(GDALSetRasterNoDataValue(band, *bands[b].nodata), CE_None);
            }
            EXPECT_EQ(GDALSetRasterScale(band, bands[b].scale), CE_None);
            EXPECT_EQ(GDALSetRasterOffset(band, bands[b].offset), CE_None);
            if (!heightUnit.empty()) {
                EXPECT_EQ(GDALSetRasterUnitType(band, heightUnit.c_str()), CE_None);
            }
            std::vector<double> copy(bands[b].values);
            EXPECT_EQ(
                GDALRasterIO(band, GF_Write, 0, 0, cols, rows, copy.data(), cols, rows, GDT_Float64, 0, 0),
                CE_None);
        }
        GDALClose(dataset);
    }

    // Reads the raster; the error's message, empty when it was read.
    std::string read(std::optional<int> band = {}, std::optional<grid::GridLimit> limit = {}) {
        InputFile input;
        if (const Error error = input.open(path)) {
            return error.message();
        }
        std::ostringstream err;
        grid = grid::HeightGrid{};
        const std::string message = readRaster(input, ReadSettings{limit, band, &err}, grid).message();
        notes = err.str();
        return message;
    }

    std::string heights() const { return test::heightsOf(grid); }

    test::SampleFolder folder;
    std::string path = folder.path("grid.tif");
    grid::HeightGrid grid;
    std::string notes;  // what the last read said on standard error
    std::optional<std::array<double, 6>> transform;
    std::string crs;         // as OSRSetFromUserInput takes it ("EPSG:32633"); none when empty
    std::string heightUnit;  // every band's unit; none when empty
};

TEST_F(Raster, EachBandIsReadOnItsOwn) {
    write(2, 3, {{{1, 2, 3, 4, 5, 6}, std::nullopt}, {{10, 20, 30, 40, 50, 60}, std::nullopt}});
    EXPECT_EQ(read(), "");
    EXPECT_EQ(heights(), "2x3: 1 2 3 4 5 6");
    EXPECT_EQ(read(1), "");
    EXPECT_EQ(heights(), "2x3: 1 2 3 4 5 6");
    EXPECT_EQ(read(2), "");
    EXPECT_EQ(heights(), "2x3: 10 20 30 40 50 60");
    EXPECT_EQ(grid.sourceRows, 2);
    EXPECT_EQ(grid.sourceCols, 3);
    EXPECT_FALSE(grid.light);
    EXPECT_EQ(read(3), path + ": no band 3: the raster has 2 bands");
    EXPECT_EQ(read(0), path + ": no band 0: the raster has 2 bands");
    write(1, 2, {{{1, 2}, std::nullopt}});
    EXPECT_EQ(read(2), path + ": no band 2: the raster has 1 band");
}

TEST_F(Raster, NodataIsVoidAndScaleAndOffsetApply) {
    write(1, 4, {{{1, -9999, 3, 4}, -9999.0, 2, 10}, {{1, 2, 3, 4}, std::nullopt, 1, 0.5}});
    EXPECT_EQ(read(1), "");
    EXPECT_EQ(heights(), "1x4: 12 void 16 18");
    EXPECT_EQ(read(2), "");
    EXPECT_EQ(heights(), "1x4: 1.5 2.5 3.5 4.5");
    write(1, 3, {{{0, 1, 2}, std::nullopt, 0.5, 0}});
    EXPECT_EQ(read(), "");
    EXPECT_EQ(heights(), "1x3: 0 0.5 1");
}

TEST_F(Raster, ReducedWhileRead) {
    write(3, 3, {{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 5.0}});
    EXPECT_EQ(read({}, grid::GridLimit{2, 2}), "");
    EXPECT_EQ(heights(), "2x2: 2.33333 4.5 7.5 9");
    EXPECT_EQ(grid.rowFactor, 2);
    EXPECT_EQ(grid.sourceRows, 3);
}

// A reduced read through GDAL's averaging gives today's reduction of the whole grid: the same
// blocks (those cut short at the grid's end, whichever way the file runs), a block's nodata and NaN
// cells left out, a block of none void, the scale applied.
TEST_F(Raster, ReadAtTheReducedSizeAveragesTheBlocksOfTheReduction) {
    const int rows = 37;
    const int cols = 23;
    std::vector<double> values(static_cast<std::size_t>(rows * cols));
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            double& v = values[static_cast<std::size_t>(i * cols + j)];
            v = std::sin(i * 0.37) * 100 + j * 1.25 + i * j * 0.01;
            if ((i * 7 + j * 3) % 11 == 0) {
                v = -9999;
            } else if ((i + 2 * j) % 13 == 0) {
                v = std::nan("");
            }
            if (i < 8 && j < 6) {
                v = std::nan("");  // one block all void, from the file's first corner
            }
        }
    }
    const std::array<double, 6> transforms[] = {
        {0, 10, 0, 370, 0, -10}, {0, 10, 0, 0, 0, 10}, {230, -10, 0, 370, 0, -10}, {230, -10, 0, 0, 0, 10}};
    for (const auto& t : transforms) {
        transform = t;
        write(rows, cols, {{values, -9999.0, 0.5, 3}});
        ASSERT_EQ(read(), "");
        grid::HeightGrid whole = grid;
        grid::reduceGrid(whole, grid::GridLimit{5, 4});
        ASSERT_EQ(read({}, grid::GridLimit{5, 4}), "");
        ASSERT_EQ(grid.rows, whole.rows);
        ASSERT_EQ(grid.cols, whole.cols);
        EXPECT_EQ(grid.rowFactor, 8);
        EXPECT_EQ(grid.colFactor, 6);
        EXPECT_EQ(grid.sourceRows, rows);
        int voids = 0;
        for (std::size_t k = 0; k < grid.heights.size(); ++k) {
            const double a = grid.heights[k];
            const double b = whole.heights[k];
            voids += std::isnan(b) ? 1 : 0;
            EXPECT_EQ(std::isnan(a), std::isnan(b)) << k << " " << t[1] << " " << t[5];
            if (!std::isnan(a) && !std::isnan(b)) {
                EXPECT_NEAR(a, b, 1e-9 * std::fabs(b)) << k << " " << t[1] << " " << t[5];
            }
        }
        EXPECT_EQ(voids, 1);
    }
}

// With overviews, the one whose cells are whole blocks of the reduction is read instead of the
// band, and reduced by the rest of the factors; one that is not (the file runs north-up and the
// overview's cells, from the north, do not fit the grid's blocks, from the south) is not read.
TEST_F(Raster, AnOverviewOfWholeBlocksIsReadInstead) {
    const auto withOverview = [this](int rows, int cols) {
        std::vector<double> values(static_cast<std::size_t>(rows * cols));
        for (std::size_t k = 0; k < values.size(); ++k) {
            values[k] = static_cast<double>(k * k % 97);
        }
        write(rows, cols, {{values, std::nullopt}});
        GDALDatasetH dataset = GDALOpen(path.c_str(), GA_Update);
        ASSERT_NE(dataset, nullptr);
        int steps[] = {2};
        // Nearest, not average: the overview's cells differ from the blocks' means.
        ASSERT_EQ(GDALBuildOverviews(dataset, "NEAREST", 1, steps, 0, nullptr, nullptr, nullptr), CE_None);
        GDALClose(dataset);
    };
    // The overview's cells, as GDAL reads them.
    const auto overview = [this] {
        GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
        GDALRasterBandH band = GDALGetOverview(GDALGetRasterBand(dataset, 1), 0);
        grid::HeightGrid cells;
        cells.rows = GDALGetRasterBandYSize(band);
        cells.cols = GDALGetRasterBandXSize(band);
        cells.heights.assign(static_cast<std::size_t>(cells.rows * cells.cols), 0.0);
        EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, static_cast<int>(cells.cols),
                               static_cast<int>(cells.rows), cells.heights.data(),
                               static_cast<int>(cells.cols), static_cast<int>(cells.rows), GDT_Float64, 0, 0),
                  CE_None);
        GDALClose(dataset);
        return cells;
    };
    withOverview(8, 10);
    grid::HeightGrid cells = overview();
    ASSERT_EQ(read({}, grid::GridLimit{4, 5}), "");
    EXPECT_EQ(heights(), test::heightsOf(cells));
    EXPECT_EQ(notes, "morvane-render: " + path + ": read from its overview of 4 x 5 cells\n");
    EXPECT_EQ(grid.rowFactor, 2);
    EXPECT_EQ(grid.sourceRows, 8);
    // A factor of 4 on the rows: the overview's 4 x 5 cells reduced by 2 x 1.
    ASSERT_EQ(read({}, grid::GridLimit{2, 5}), "");
    grid::reduceGrid(cells, grid::GridLimit{2, 5});
    EXPECT_EQ(heights(), test::heightsOf(cells));
    EXPECT_EQ(grid.rowFactor, 4);
    // 9 rows north-up: the overview's cells start at the file's first row, the grid's blocks at
    // its last; the band itself is read.
    transform = std::array<double, 6>{0, 1, 0, 9, 0, -1};
    withOverview(9, 10);
    ASSERT_EQ(read(), "");
    grid::HeightGrid whole = grid;
    grid::reduceGrid(whole, grid::GridLimit{5, 5});
    ASSERT_EQ(read({}, grid::GridLimit{5, 5}), "");
    EXPECT_EQ(heights(), test::heightsOf(whole));
    EXPECT_NE(heights(), test::heightsOf(overview()));
    EXPECT_EQ(notes, "");
}

// The grid runs from south to north and from west to east whichever way the file runs, and is
// reduced in blocks counted from its south-west corner, so the same terrain gives the same grid.
TEST_F(Raster, GridRunsFromTheSouthWestWhicheverWayTheFileRuns) {
    struct Case {
        std::array<double, 6> transform;
        std::vector<double> values;  // the terrain 1 2 3 / 4 5 6 / 7 8 9 from the south-west, as stored
    };
    const Case cases[] = {
        {{0, 10, 0, 30, 0, -10}, {7, 8, 9, 4, 5, 6, 1, 2, 3}},    // north-up
        {{0, 10, 0, 0, 0, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},      // south-up
        {{30, -10, 0, 30, 0, -10}, {9, 8, 7, 6, 5, 4, 3, 2, 1}},  // north-up, columns from the east
        {{30, -10, 0, 0, 0, 10}, {3, 2, 1, 6, 5, 4, 9, 8, 7}},    // south-up, columns from the east
    };
    for (const Case& c : cases) {
        transform = c.transform;
        write(3, 3, {{c.values, std::nullopt}});
        EXPECT_EQ(read(), "");
        EXPECT_EQ(heights(), "3x3: 1 2 3 4 5 6 7 8 9") << c.transform[1] << " " << c.transform[5];
        EXPECT_EQ(read({}, grid::GridLimit{2, 2}), "");
        EXPECT_EQ(heights(), "2x2: 3 4.5 7.5 9") << c.transform[1] << " " << c.transform[5];
    }
    // A raster of several strips: the strips are taken from the last, each from its last row.
    transform = {0, 10, 0, 0, 0, -10};
    const int rows = 2100;  // more rows than a strip of 1000 columns holds
    const int cols = 1000;
    std::vector<double> values(static_cast<std::size_t>(rows * cols));
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = static_cast<double>(k / cols);  // each cell its row in the file
    }
    write(rows, cols, {{values, std::nullopt}});
    EXPECT_EQ(read(), "");
    bool southFirst = grid.rows == rows && grid.cols == cols;
    for (int i = 0; i < rows && southFirst; ++i) {
        southFirst = grid.at(i, 0) == rows - 1 - i && grid.at(i, cols - 1) == rows - 1 - i;
    }
    EXPECT_TRUE(southFirst);
    // Without a geotransform the file's order stays.
    transform.reset();
    write(2, 2, {{{1, 2, 3, 4}, std::nullopt}});
    EXPECT_EQ(read(), "");
    EXPECT_EQ(heights(), "2x2: 1 2 3 4");
    EXPECT_FALSE(grid.ground);
}

TEST_F(Raster, GroundSaysTheCellsSizeAndUnits) {
    using Units = grid::GroundCells::Units;
    struct Case {
        const char* crs;
        std::array<double, 6> transform;
        std::string heightUnit;
        std::optional<grid::GridLimit> limit;
        double width;
        double height;
        Units units;
        double meanLatitude;
        bool heightsInMetres;
    };
    // The grounds several cases share: 30 x 20 m cells, and 6 rows of 0.0005 degrees from 50.003.
    const std::array<double, 6> utm = {500000, 30, 0, 4500000, 0, -20};
    const std::array<double, 6> degrees = {7, 0.001, 0, 50.003, 0, -0.0005};
    const double middle = 50.003 - 0.0005 * 6 / 2;
    const Case cases[] = {
        // UTM zone 33 north, 30 x 20 m cells; reduced by 2 x 3, the blocks' sizes.
        {"EPSG:32633", utm, "", std::nullopt, 30, 20, Units::Metres, 0, true},
        {"EPSG:32633", utm, "", grid::GridLimit{3, 2}, 90, 40, Units::Metres, 0, true},
        {"EPSG:32633", {500000, -30, 0, 4500000, 0, 20}, "ft", std::nullopt, 30, 20, Units::Metres, 0, false},
        // Geographic: degrees, at the latitude of the grid's middle row; heights without a unit
        // are taken as metres, as the elevation models in degrees give them, unless the band
        // says otherwise.
        {"EPSG:4326", degrees, "", std::nullopt, 0.001, 0.0005, Units::Degrees, middle, true},
        {"EPSG:4326", degrees, "ft", std::nullopt, 0.001, 0.0005, Units::Degrees, middle, false},
        {"EPSG:4326", degrees, "metre", std::nullopt, 0.001, 0.0005, Units::Degrees, middle, true},
        // A vertical system says the heights' unit: EGM96 heights in metres, over degrees too.
        {"EPSG:4326+5773", degrees, "", std::nullopt, 0.001, 0.0005, Units::Degrees, middle, true},
        {"EPSG:32633+5773", utm, "", std::nullopt, 30, 20, Units::Metres, 0, true},
        // A projected system in US survey feet, and none at all: units unknown.
        {"EPSG:2227", {6000000, 10, 0, 2000000, 0, -10}, "", std::nullopt, 10, 10, Units::Unknown, 0, false},
        {"", {0, 2, 0, 0, 0, -3}, "", std::nullopt, 2, 3, Units::Unknown, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.crs) + " " + c.heightUnit);
        crs = c.crs;
        transform = c.transform;
        heightUnit = c.heightUnit;
        write(6, 6, {{std::vector<double>(36, 1.0), std::nullopt}});
        ASSERT_EQ(read({}, c.limit), "");
        ASSERT_TRUE(grid.ground);
        EXPECT_DOUBLE_EQ(grid.ground->width, c.width);
        EXPECT_DOUBLE_EQ(grid.ground->height, c.height);
        EXPECT_EQ(grid.ground->units, c.units);
        EXPECT_DOUBLE_EQ(grid.ground->meanLatitude, c.meanLatitude);
        EXPECT_EQ(grid.ground->heightsInMetres, c.heightsInMetres);
    }
}

TEST_F(Raster, NotARaster) {
    std::ofstream(path, std::ios::binary) << "no raster";
    EXPECT_EQ(read().rfind(path + ": not a raster that GDAL reads (", 0), 0u) << read();
}

}  // namespace
}  // namespace morvane::readers
