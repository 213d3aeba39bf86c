#include "readers/GdalLibrary.h"

#include <dlfcn.h>

namespace morvane::readers {

namespace {

// GDAL's shared library by its soname, from the build's GDAL.
constexpr const char* libraryName = MORVANE_GDAL_LIBRARY;
static_assert(sizeof(MORVANE_GDAL_LIBRARY) > 1, "the build gives no name of GDAL's shared library");

struct Loaded {
    GdalLibrary functions;
    std::string error;  // empty once every function is resolved
};

template <typename Function>
bool resolve(void* handle, const char* name, Function& slot) {
    void* symbol = dlsym(handle, name);
    slot = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
}

Loaded load() {
    Loaded loaded;
    // Never closed: GDAL keeps its drivers and its error handler until the process ends.
    void* handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    bool complete = handle != nullptr;
    GdalLibrary& f = loaded.functions;
#define MORVANE_GDAL_RESOLVE(name) complete = complete && resolve(handle, #name, f.name)
    MORVANE_GDAL_RESOLVE(CPLErrorReset);
    MORVANE_GDAL_RESOLVE(CPLGetLastErrorMsg);
    MORVANE_GDAL_RESOLVE(CPLQuietErrorHandler);
    MORVANE_GDAL_RESOLVE(CPLSetConfigOption);
    MORVANE_GDAL_RESOLVE(CPLSetErrorHandler);
    MORVANE_GDAL_RESOLVE(CSLDestroy);
    MORVANE_GDAL_RESOLVE(GDALAllRegister);
    MORVANE_GDAL_RESOLVE(GDALClose);
    MORVANE_GDAL_RESOLVE(GDALGetDriverByName);
    MORVANE_GDAL_RESOLVE(GDALGetFileList);
    MORVANE_GDAL_RESOLVE(GDALGetRasterBand);
    MORVANE_GDAL_RESOLVE(GDALGetRasterBandXSize);
    MORVANE_GDAL_RESOLVE(GDALGetRasterBandYSize);
    MORVANE_GDAL_RESOLVE(GDALGetRasterCount);
    MORVANE_GDAL_RESOLVE(GDALGetRasterNoDataValue);
    MORVANE_GDAL_RESOLVE(GDALGetRasterOffset);
    MORVANE_GDAL_RESOLVE(GDALGetRasterScale);
    MORVANE_GDAL_RESOLVE(GDALIdentifyDriverEx);
    MORVANE_GDAL_RESOLVE(GDALOpenEx);
    MORVANE_GDAL_RESOLVE(GDALRasterIO);
    MORVANE_GDAL_RESOLVE(GDALSetCacheMax64);
#undef MORVANE_GDAL_RESOLVE
    if (!complete) {
        const char* reason = dlerror();
        loaded.error = std::string("cannot load GDAL (") + (reason != nullptr ? reason : libraryName) + ")";
    }
    return loaded;
}

}  // namespace

const GdalLibrary* gdalLibrary(std::string& error) {
    static const Loaded loaded = load();
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}

}  // namespace morvane::readers
