#include "readers/GdalLibrary.h"

#include <dlfcn.h>

#include <string>

namespace morvane::readers {

namespace {

// GDAL's shared library by its soname, from the build's GDAL.
constexpr const char* libraryName = MORVANE_GDAL_LIBRARY;
static_assert(sizeof(MORVANE_GDAL_LIBRARY) > 1, "the build gives no name of GDAL's shared library");

struct Loaded {
    GdalLibrary functions;
    Error error;  // success once every function is resolved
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
#define MORVANE_GDAL_RESOLVE(name) complete = complete && resolve(handle, #name, f.name);
    MORVANE_GDAL_FUNCTIONS(MORVANE_GDAL_RESOLVE)
#undef MORVANE_GDAL_RESOLVE
    if (!complete) {
        const char* reason = dlerror();
        loaded.error =
            Error(std::string("cannot load GDAL (") + (reason != nullptr ? reason : libraryName) + ")");
    }
    return loaded;
}

const Loaded& loaded() {
    static const Loaded library = load();
    return library;
}

}  // namespace

Error loadGdal() {
    return loaded().error;
}

const GdalLibrary& gdal() {
    return loaded().functions;
}

}  // namespace morvane::readers
