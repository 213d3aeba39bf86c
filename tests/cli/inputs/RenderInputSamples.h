#pragma once

// What the tests of every kind of input share: GeoTIFFs written with GDAL, CSV text of a grid, and
// the tool's run.
#include <gdal.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ToolProcess.h"
#include "tests/support/GeoTiffSamples.h"

namespace morvane {

namespace fs = std::filesystem;

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

inline constexpr double inf = std::numeric_limits<double>::infinity();

// A GeoTIFF written by GDAL: one or more bands of rows x cols values, row by row, with a
// georeference (UTM zone 33 north, 30 m cells, north-up unless `southUp`) and, when given, a
// nodata value. A north-up raster is handed to the model from its last row to its first (south to
// north); a south-up one in its own order, as the other inputs are.
inline void writeGeoTiff(const fs::path& path, int rows, int cols, const std::vector<double>& values,
                         GDALDataType type = GDT_Float64, const double* nodata = nullptr, int bands = 1,
                         bool southUp = false) {
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    ASSERT_NE(driver, nullptr);
    GDALDatasetH dataset = GDALCreate(driver, path.c_str(), cols, rows, bands, type, nullptr);
    ASSERT_NE(dataset, nullptr);
    test::placeInUtm33North(dataset, {500000, 30, 0, 4500000, 0, southUp ? 30.0 : -30.0});
    for (int b = 1; b <= bands; ++b) {
        GDALRasterBandH band = GDALGetRasterBand(dataset, b);
        if (nodata != nullptr) {
            EXPECT_EQ(GDALSetRasterNoDataValue(band, *nodata), CE_None);
        }
        std::vector<double> copy(values);
        EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, cols, rows, copy.data(), cols, rows, GDT_Float64, 0, 0),
                  CE_None);
    }
    GDALClose(dataset);
}

inline std::string csvOf(int cols, const std::vector<double>& values, const char* separator) {
    std::ostringstream text;
    text.precision(17);
    for (std::size_t i = 0; i < values.size(); ++i) {
        text << values[i] << ((i + 1) % static_cast<std::size_t>(cols) == 0 ? "\n" : separator);
    }
    return text.str();
}

using RenderInput = ToolRun;

}  // namespace morvane
