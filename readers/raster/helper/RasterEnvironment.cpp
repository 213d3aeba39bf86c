/*
 * Filters the environment for the raster reader's helper by where the paths in it lead. Each entry
 * is split into name and value, the value into paths, and each path is resolved and compared with
 * the installed data folders. The result decides whether an entry is passed on, passed on with a
 * note, or dropped with one. The list of readable folders splits the same data settings by the
 * same rule.
 */
#include "readers/raster/helper/RasterEnvironment.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace morvane::readers {

namespace {

namespace fs = std::filesystem;

constexpr const char* installedData[] = {"/usr/share/gdal", "/usr/share/proj"};
constexpr const char* dataSettings[] = {"GDAL_DATA", "PROJ_DATA", "PROJ_LIB"};

// The parts of a setting's value that name files: split at ':' (PROJ's and GDAL's lists), each
// with a '/' in it, or each at all for a setting that names folders; a URL names none.
std::vector<std::string> pathsIn(std::string_view value, bool folders) {
    std::vector<std::string> paths;
    if (value.find("://") != std::string_view::npos && !folders) {
        return paths;
    }
    while (!value.empty()) {
        const std::size_t end = std::min(value.find(':'), value.size());
        const std::string_view part = value.substr(0, end);
        if (folders ? !part.empty() : part.find('/') != std::string_view::npos) {
            paths.emplace_back(part);
        }
        // The last part has no ':' after it, so the step is capped at what is left: "/a:/b" drops
        // 3 characters, then 2.
        value.remove_prefix(std::min(end + 1, value.size()));
    }
    return paths;
}

// Whether the path, links and dots resolved, lies in GDAL's or PROJ's installed data.
bool inInstalledData(const std::string& path) {
    std::error_code unknown;
    // Parts of the path that do not exist are allowed. A path that cannot be resolved counts as
    // outside.
    const fs::path where = fs::weakly_canonical(path, unknown);
    if (unknown) {
        return false;
    }
    for (const char* root : installedData) {
        // The root is resolved too, since it may itself be a link; otherwise a path inside it
        // would not match.
        const fs::path data = fs::weakly_canonical(root, unknown);
        if (unknown) {
            continue;
        }
        // Compared by whole path components: /usr/share/gdal/x matches the root /usr/share/gdal,
        // while /usr/share/gdal-x does not, though its text begins the same. The root itself
        // matches.
        const auto [dataEnd, whereAt] = std::mismatch(data.begin(), data.end(), where.begin(), where.end());
        if (dataEnd == data.end()) {
            return true;
        }
    }
    return false;
}

bool isDataSetting(std::string_view name) {
    for (const char* setting : dataSettings) {
        if (name == setting) {
            return true;
        }
    }
    return false;
}

// The first path the value names outside the installed data, or empty.
std::string outsidePath(std::string_view value) {
    for (const std::string& path : pathsIn(value, false)) {
        if (!inInstalledData(path)) {
            return path;
        }
    }
    return "";
}

}  // namespace

HelperEnvironment helperEnvironment(char** environment) {
    HelperEnvironment helper;
    // A null environment gives an empty result.
    for (char** e = environment; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::size_t equals = entry.find('=');
        const std::string_view name = entry.substr(0, equals);
        // An entry without '=' is all name, with an empty value, and names no path.
        const std::string_view value = equals == std::string_view::npos ? "" : entry.substr(equals + 1);
        const bool gdalSetting = name.starts_with("GDAL_") || name.starts_with("CPL_");
        // Tested before the prefix, because GDAL_DATA also begins with GDAL_ and would otherwise
        // be dropped for an outside folder instead of kept with a note.
        if (isDataSetting(name)) {
            for (const std::string& path : pathsIn(value, true)) {
                if (!inInstalledData(path)) {
                    helper.notes.push_back(
                        std::string(name) + " names '" + path +
                        "', outside GDAL's and PROJ's installed data: the raster reader may "
                        "read every file in it");
                }
            }
        } else if (gdalSetting) {
            // One outside path is enough to drop the whole entry: GDAL_DRIVER_PATH=/opt/plugins
            // gives a note and never reaches the helper.
            if (const std::string path = outsidePath(value); !path.empty()) {
                helper.notes.push_back(std::string(name) + " is not passed to the raster reader: it names '" +
                                       path + "', outside GDAL's and PROJ's installed data");
                continue;
            }
        }
        helper.variables.emplace_back(entry);
    }
    return helper;
}

// The installed folders come first, then those of each setting in turn. Paths stay as written,
// neither resolved nor checked to exist, and duplicates are kept.
std::vector<std::string> rasterDataFolders() {
    std::vector<std::string> folders(std::begin(installedData), std::end(installedData));
    for (const char* setting : dataSettings) {
        if (const char* value = std::getenv(setting); value != nullptr) {
            for (const std::string& path : pathsIn(value, true)) {
                folders.push_back(path);
            }
        }
    }
    return folders;
}

std::string formatsLeftOut() {
    const char* skipped = std::getenv("GDAL_SKIP");
    // A setting that is present but empty leaves out no format, so it counts as unset.
    return skipped != nullptr && skipped[0] != '\0'
               ? ": GDAL_SKIP, set in the environment, leaves out the formats it names"
               : "";
}

}  // namespace morvane::readers
