#pragma once

#include <string>
#include <vector>

namespace morvane::readers {

// The environment the raster reader's helper is started with, and what the tool says of it.
// Settings of GDAL and PROJ can make the helper read beyond the input and its companions: the data
// folders (GDAL_DATA, PROJ_DATA, PROJ_LIB) are folders it may read, and a folder of theirs outside
// GDAL's and PROJ's installed data is kept with a note saying what it lets the helper read; any
// other GDAL_* or CPL_* setting that names a file or folder outside that data (plug-ins loaded,
// configuration files read, before the helper shuts itself in) is not passed on, with a note.
struct HelperEnvironment {
    std::vector<std::string> variables;  // NAME=VALUE, as the helper gets them
    std::vector<std::string> notes;      // one line each, after "morvane-render: note: "
};
HelperEnvironment helperEnvironment(char** environment);

// The data folders the helper may read: the installed ones, and those its environment names.
std::vector<std::string> rasterDataFolders();

// What a raster that GDAL does not know may owe to the environment (": GDAL_SKIP, set in the
// environment, ..."), or empty.
std::string formatsLeftOut();

}  // namespace morvane::readers
