#include "readers/RasterReader.h"

#include <gdal.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "readers/InputFile.h"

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
    void SetUp() override {
        folder = fs::temp_directory_path() / ("morvane-raster-" + std::to_string(getpid()));
        fs::create_directories(folder);
        path = (folder / "grid.tif").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    // A GeoTIFF of rows x cols cells, one band for each setting, written by GDAL itself.
    void write(int rows, int cols, const std::vector<BandSetting>& bands) {
        GDALAllRegister();
        GDALDriverH driver = GDALGetDriverByName("GTiff");
        ASSERT_NE(driver, nullptr);
        GDALDatasetH dataset = GDALCreate(driver, path.c_str(), cols, rows, static_cast<int>(bands.size()),
                                          GDT_Float64, nullptr);
        ASSERT_NE(dataset, nullptr);
        for (std::size_t b = 0; b < bands.size(); ++b) {
            GDALRasterBandH band = GDALGetRasterBand(dataset, static_cast<int>(b) + 1);
            if (bands[b].nodata) {
                EXPECT_EQ(GDALSetRasterNoDataValue(band, *bands[b].nodata), CE_None);
            }
            EXPECT_EQ(GDALSetRasterScale(band, bands[b].scale), CE_None);
            EXPECT_EQ(GDALSetRasterOffset(band, bands[b].offset), CE_None);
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
        return readRaster(input, ReadSettings{limit, band, &err, false}, grid).message();
    }

    std::string heights() const {
        std::ostringstream text;
        text << grid.rows << "x" << grid.cols << ":";
        for (const double h : grid.heights) {
            if (std::isnan(h)) {
                text << " void";
            } else {
                text << " " << h;
            }
        }
        return text.str();
    }

    fs::path folder;
    std::string path;
    grid::HeightGrid grid;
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

TEST_F(Raster, NotARaster) {
    std::ofstream(path, std::ios::binary) << "no raster";
    EXPECT_EQ(read().rfind(path + ": not a raster that GDAL reads (", 0), 0u) << read();
}

}  // namespace
}  // namespace morvane::readers
