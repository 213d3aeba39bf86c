/*
 * Turns a raster's geotransform and coordinate system into what the grid needs. orientationOf
 * refuses rotated or sheared grids and tells from the signs of the cell steps which axes to
 * reverse. groundOf gives the size of a reduced cell, the ground's units and whether heights are
 * in metres. It uses only the diagonal terms of the transform, so it holds for rasters that
 * orientationOf accepts.
 */
#include "readers/raster/Georeference.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace morvane::readers {

namespace {

// Whether a band's unit names metres, as GDAL's drivers write it ("m", "metre", "Meter", ...).
bool isMetres(const char* unit) {
    std::string u = unit != nullptr ? unit : "";
    std::transform(u.begin(), u.end(), u.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return u == "m" || u == "metre" || u == "meter" || u == "metres" || u == "meters";
}

}  // namespace

Error orientationOf(const std::string& name, const Georeference& georeference, Orientation& orientation) {
    // Without a georeference the default orientation stands, whatever the caller passed in.
    orientation = Orientation{};
    if (!georeference.present) {
        return Error{};
    }
    const double* t = georeference.transform;
    if (t[2] != 0 || t[4] != 0) {
        return Error(name + ": the raster's grid is rotated or sheared on the ground, which is not drawn " +
                     "(make it north-up first: gdalwarp " + name + " OUT.tif)");
    }
    // A north-up raster has a negative t[5], its first row being the northernmost, so its rows are
    // reversed.
    orientation.reverseRows = t[5] < 0;
    orientation.reverseCols = t[1] < 0;
    return Error{};
}

grid::GroundCells groundOf(const GdalLibrary& gdal, void* dataset, GDALRasterBandH band,
                           const Georeference& georeference, std::int64_t rows,
                           const grid::HeightGrid& grid) {
    const double* t = georeference.transform;
    grid::GroundCells ground;
    // The signs are left to orientationOf. With 30 m columns and a colFactor of 4, a reduced cell
    // is 120 m wide.
    ground.width = std::fabs(t[1]) * static_cast<double>(grid.colFactor);
    ground.height = std::fabs(t[5]) * static_cast<double>(grid.rowFactor);
    bool verticalGiven = false;
    bool verticalMetres = false;
    if (OGRSpatialReferenceH srs = gdal.GDALGetSpatialRef(dataset)) {
        if (gdal.OSRIsProjected(srs) != 0) {
            char* unit = nullptr;
            // The unit's length in metres: a foot gives 0.3048 and leaves the ground's units at
            // their default.
            if (gdal.OSRGetTargetLinearUnits(srs, "PROJCS", &unit) == 1.0) {
                ground.units = grid::GroundCells::Units::Metres;
            }
        } else if (gdal.OSRIsGeographic(srs) != 0) {
            char* unit = nullptr;
            const double radians = gdal.OSRGetAngularUnits(srs, &unit);
            // A tolerance, because the stored factor may be a rounded decimal of pi / 180.
            if (std::fabs(radians - std::numbers::pi / 180) < 1e-12) {
                ground.units = grid::GroundCells::Units::Degrees;
                // The latitude halfway down the raster: from 50 with steps of -0.001 over 2000
                // rows, 49. As t[5] is the step of an unreduced row, rows must be the count before
                // reduction.
                ground.meanLatitude = t[3] + t[5] * static_cast<double>(rows) / 2;
            }
        }
        if (gdal.OSRIsCompound(srs) != 0) {
            char* unit = nullptr;
            const double metres = gdal.OSRGetTargetLinearUnits(srs, "VERT_CS", &unit);
            verticalGiven = true;
            verticalMetres = metres == 1.0;
        }
    }
    const char* bandUnit = gdal.GDALGetRasterUnitType(band);
    // The band's own unit overrides the coordinate system's vertical one; an empty unit leaves
    // that in force.
    if (bandUnit != nullptr && bandUnit[0] != '\0') {
        verticalGiven = true;
        verticalMetres = isMetres(bandUnit);
    }
    // Without a vertical unit, heights are taken in the ground's metres, and in metres beside
    // degrees too: a geographic coordinate system has no linear unit to go by, and the elevation
    // models published in degrees (SRTM, GMTED, Copernicus) give metres.
    ground.heightsInMetres = verticalGiven ? verticalMetres
                                           : ground.units == grid::GroundCells::Units::Metres ||
                                                 ground.units == grid::GroundCells::Units::Degrees;
    return ground;
}

}  // namespace morvane::readers
