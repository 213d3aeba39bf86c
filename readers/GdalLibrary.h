#pragma once

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>

#include <string>

namespace morvane::readers {

// The GDAL functions the raster reader calls, resolved from GDAL's shared library when a raster is
// first read. GDAL brings a hundred more libraries with it, which take longer to load than a small
// frame takes to draw: a surface data file, matrix text or CSV is drawn without loading any of them.
// The members carry the names of the functions they point to; the declarations are GDAL's headers.
struct GdalLibrary {
    decltype(&::CPLErrorReset) CPLErrorReset = nullptr;
    decltype(&::CPLGetLastErrorMsg) CPLGetLastErrorMsg = nullptr;
    decltype(&::CPLQuietErrorHandler) CPLQuietErrorHandler = nullptr;
    decltype(&::CPLSetConfigOption) CPLSetConfigOption = nullptr;
    decltype(&::CPLSetErrorHandler) CPLSetErrorHandler = nullptr;
    decltype(&::CSLDestroy) CSLDestroy = nullptr;
    decltype(&::GDALAllRegister) GDALAllRegister = nullptr;
    decltype(&::GDALClose) GDALClose = nullptr;
    decltype(&::GDALGetDriverByName) GDALGetDriverByName = nullptr;
    decltype(&::GDALGetFileList) GDALGetFileList = nullptr;
    decltype(&::GDALGetRasterBand) GDALGetRasterBand = nullptr;
    decltype(&::GDALGetRasterBandXSize) GDALGetRasterBandXSize = nullptr;
    decltype(&::GDALGetRasterBandYSize) GDALGetRasterBandYSize = nullptr;
    decltype(&::GDALGetRasterCount) GDALGetRasterCount = nullptr;
    decltype(&::GDALGetRasterNoDataValue) GDALGetRasterNoDataValue = nullptr;
    decltype(&::GDALGetRasterOffset) GDALGetRasterOffset = nullptr;
    decltype(&::GDALGetRasterScale) GDALGetRasterScale = nullptr;
    decltype(&::GDALIdentifyDriverEx) GDALIdentifyDriverEx = nullptr;
    decltype(&::GDALOpenEx) GDALOpenEx = nullptr;
    decltype(&::GDALRasterIO) GDALRasterIO = nullptr;
    decltype(&::GDALSetCacheMax64) GDALSetCacheMax64 = nullptr;
};

// GDAL, loaded on the first call and kept for the rest of the run. When it cannot be loaded (or
// lacks a function) every call gives nullptr and sets `error` to "cannot load GDAL (reason)".
const GdalLibrary* gdalLibrary(std::string& error);

}  // namespace morvane::readers
