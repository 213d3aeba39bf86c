#pragma once

#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <array>

namespace morvane::test {

// Places a sample raster on the ground as the tests' GeoTIFFs lie: the geotransform given, in UTM
// zone 33 north (metres).
inline void placeInUtm33North(GDALDatasetH dataset, std::array<double, 6> transform) {
    EXPECT_EQ(GDALSetGeoTransform(dataset, transform.data()), CE_None);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    EXPECT_EQ(OSRImportFromEPSG(srs, 32633), OGRERR_NONE);
    EXPECT_EQ(GDALSetSpatialRef(dataset, srs), CE_None);
    OSRDestroySpatialReference(srs);
}

}  // namespace morvane::test
