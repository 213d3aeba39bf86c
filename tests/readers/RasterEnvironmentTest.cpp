#include "readers/raster/helper/RasterEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The raster reader's helper gets the tool's environment, but no setting of GDAL's or PROJ's that
// would let it read beyond the input unseen: a data folder outside the installed data is kept
// with a note, any other setting naming a file outside it is left out with a note.
namespace morvane::readers {
namespace {

HelperEnvironment of(const std::string& entry) {
    std::string copy = entry;
    char* environment[] = {copy.data(), nullptr};
    return helperEnvironment(environment);
}

TEST(RasterHelperEnvironment, SettingsNamingFilesOutsideTheInstalledDataAreNotedOrLeftOut) {
    const std::string outside = ", outside GDAL's and PROJ's installed data";
    struct Case {
        std::string entry;
        bool kept;
        std::string note;  // empty: none
    };
    const Case cases[] = {
        {"PROJ_LIB=/", true,
         "PROJ_LIB names '/'" + outside + ": the raster reader may read every file in it"},
        {"PROJ_DATA=/usr/share/proj", true, ""},
        {"GDAL_DATA=/usr/share/gdal/", true, ""},
        // Dots resolved before the folder is judged.
        {"PROJ_DATA=/usr/share/proj/../../../etc", true,
         "PROJ_DATA names '/usr/share/proj/../../../etc'" + outside +
             ": the raster reader may read every file in it"},
        // PROJ's list of folders: each judged.
        {"PROJ_DATA=/usr/share/proj:/home", true,
         "PROJ_DATA names '/home'" + outside + ": the raster reader may read every file in it"},
        {"PROJ_DATA=share", true,
         "PROJ_DATA names 'share'" + outside + ": the raster reader may read every file in it"},
        // Plug-ins and configuration files are loaded before the helper shuts itself in.
        {"GDAL_DRIVER_PATH=/tmp/plugins", false,
         "GDAL_DRIVER_PATH is not passed to the raster reader: it names '/tmp/plugins'" + outside},
        {"CPL_CONFIG_FILE=./gdalrc", false,
         "CPL_CONFIG_FILE is not passed to the raster reader: it names './gdalrc'" + outside},
        {"GDAL_PAM_PROXY_DIR=/usr/share/gdal/pam", true, ""},
        {"GDAL_HTTP_PROXY=http://proxy:8080", true, ""},
        {"CPL_DEBUG=ON", true, ""},
        {"GDAL_SKIP=GTiff", true, ""},
        {"HOME=/root", true, ""},
        {"PROJ_NETWORK=ON", true, ""},
    };
    for (const Case& c : cases) {
        const HelperEnvironment helper = of(c.entry);
        EXPECT_EQ(helper.variables, c.kept ? std::vector<std::string>{c.entry} : std::vector<std::string>{})
            << c.entry;
        EXPECT_EQ(helper.notes,
                  c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note})
            << c.entry;
    }
}

}  // namespace
}  // namespace morvane::readers
