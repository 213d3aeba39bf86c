#pragma once

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <string>

#include "errors/Error.h"

namespace morvane::readers {

// The GDAL functions the raster reader calls, each named once: GdalLibrary holds a pointer of the
// function's own type under its own name, and GdalLibrary.cpp resolves each by that name.
#define MORVANE_GDAL_FUNCTIONS(FUNCTION) \
    FUNCTION(CPLErrorReset)              \
    FUNCTION(CPLGetLastErrorMsg)         \
    FUNCTION(CPLQuietErrorHandler)       \
    FUNCTION(CPLSetConfigOption)         \
    FUNCTION(CPLSetErrorHandler)         \
    FUNCTION(CSLDestroy)                 \
    FUNCTION(GDALAllRegister)            \
    FUNCTION(GDALClose)                  \
    FUNCTION(GDALComputeRasterMinMax)    \
    FUNCTION(GDALDataTypeIsFloating)     \
    FUNCTION(GDALGetBandDataset)         \
    FUNCTION(GDALGetDatasetDriver)       \
    FUNCTION(GDALGetBlockSize)           \
    FUNCTION(GDALGetDataTypeSizeBytes)   \
    FUNCTION(GDALGetDriverByName)        \
    FUNCTION(GDALGetDriverLongName)      \
    FUNCTION(GDALGetDriverShortName)     \
    FUNCTION(GDALGetFileList)            \
    FUNCTION(GDALGetGeoTransform)        \
    FUNCTION(GDALGetMaskBand)            \
    FUNCTION(GDALGetMaskFlags)           \
    FUNCTION(GDALGetOverview)            \
    FUNCTION(GDALGetOverviewCount)       \
    FUNCTION(GDALGetRasterBand)          \
    FUNCTION(GDALGetRasterBandXSize)     \
    FUNCTION(GDALGetRasterBandYSize)     \
    FUNCTION(GDALGetRasterCount)         \
    FUNCTION(GDALGetRasterDataType)      \
    FUNCTION(GDALGetRasterNoDataValue)   \
    FUNCTION(GDALGetRasterOffset)        \
    FUNCTION(GDALGetRasterScale)         \
    FUNCTION(GDALGetRasterUnitType)      \
    FUNCTION(GDALGetSpatialRef)          \
    FUNCTION(GDALIdentifyDriverEx)       \
    FUNCTION(GDALOpenEx)                 \
    FUNCTION(GDALRasterIO)               \
    FUNCTION(GDALRasterIOEx)             \
    FUNCTION(GDALSetCacheMax64)          \
    FUNCTION(OSRGetAngularUnits)         \
    FUNCTION(OSRGetTargetLinearUnits)    \
    FUNCTION(OSRIsCompound)              \
    FUNCTION(OSRIsGeographic)            \
    FUNCTION(OSRIsProjected)             \
    FUNCTION(VSIFCloseL)                 \
    FUNCTION(VSIFOpenL)                  \
    FUNCTION(VSIFReadL)                  \
    FUNCTION(VSIReadDirRecursive)

// The functions, resolved from GDAL's shared library when a raster is first read. GDAL brings a
// hundred more libraries with it, which take longer to load than a small frame takes to draw: a
// surface data file, matrix text or CSV is drawn without loading any of them. The declarations are
// GDAL's headers.
struct GdalLibrary {
#define MORVANE_GDAL_MEMBER(name) decltype(&::name) name = nullptr;
    MORVANE_GDAL_FUNCTIONS(MORVANE_GDAL_MEMBER)
#undef MORVANE_GDAL_MEMBER
};

// Loads GDAL on the first call and keeps it for the rest of the run. When it cannot be loaded (or
// lacks a function), every call fails with "cannot load GDAL (reason)".
Error loadGdal();

// GDAL's functions, once loadGdal has succeeded.
const GdalLibrary& gdal();

// GDAL's last error as one line of a message: its line breaks and other control characters become
// spaces, and the addresses some drivers print of their own objects, which differ from run to
// run, are left out; "GDAL gave no reason" when it has none.
std::string gdalReason(const GdalLibrary& gdal);

}  // namespace morvane::readers
