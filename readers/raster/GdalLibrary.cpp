/*
 * Opens GDAL's shared library at run time and looks up the functions the raster reader calls. The
 * first call of loadGdal or gdal does the work, and its outcome, pointers and error together,
 * serves every later call. Check loadGdal's error before using a pointer from gdal, since a failed
 * load leaves null ones. gdalReason turns GDAL's last error into text for a message.
 */
#include "readers/raster/GdalLibrary.h"

#include <dlfcn.h>

#include <cctype>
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
// The && stops the lookups at the first function not found, so dlerror below still tells of that
// one.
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
    // A failed load is kept too, not tried again.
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

// An address is a 0x and eight hexadecimal digits or more ("VSIFReadL(0x55d0...)").
std::string gdalReason(const GdalLibrary& gdal) {
    const char* message = gdal.CPLGetLastErrorMsg();
    if (message == nullptr || message[0] == '\0') {
        return "GDAL gave no reason";
    }
    const std::string text = message;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A 0x that follows a letter or digit is part of a word, not an address.
        if (c == '0' && i + 1 < text.size() && text[i + 1] == 'x' && (i == 0 || !std::isalnum(text[i - 1]))) {
            std::size_t end = i + 2;
            while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) {
                ++end;
            }
            // 0x55d0c1a2 has eight digits and becomes "...", while 0x1F is kept.
            if (end - i - 2 >= 8) {
                line += "...";
                // The loop's ++i then moves on to the first character after the digits.
                i = end - 1;
                continue;
            }
        }
        line += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
    }
    return line;
}

}  // namespace morvane::readers
