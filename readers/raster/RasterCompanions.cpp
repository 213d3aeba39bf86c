#include "readers/raster/RasterCompanions.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <unordered_map>

namespace morvane::readers {

namespace {

namespace fs = std::filesystem;

// The most a text companion holds: a projection, georeferencing or metadata of a few kilobytes.
constexpr std::int64_t textCompanionBytes = 1 << 20;

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct Ending {
    const char* text;
    bool small;  // a text companion, of a few kilobytes at most
};

// What GDAL looks for after a dataset's whole name: overviews and a mask (each a dataset that has
// companions of its own), GDAL's own auxiliary metadata, an Imagine .aux.
constexpr Ending afterName[] = {{".ovr", false}, {".msk", false}, {".aux", true}, {".aux.xml", true}};

// What it looks for in place of the dataset's extension: an Imagine .aux, overviews and spill file
// of an .img, the projection, world files, a MapInfo .tab, and the satellite metadata its readers
// take (DigitalGlobe, GeoEye, OrbView, RapidEye, Kompsat, EROS, Landsat).
constexpr Ending afterStem[] = {
    {".aux", true},          {".rrd", false},         {".ige", false}, {".prj", true},     {".wld", true},
    {".tab", true},          {".imd", true},          {".rpb", true},  {".rpc", true},     {".pvl", true},
    {".txt", true},          {".xml", true},          {".pass", true}, {"_rpc.txt", true}, {"_mtl.txt", true},
    {"_metadata.txt", true}, {"_metadata.xml", true},
};

// The name without its extension, the start of every companion's name.
std::string stemOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// What a name found beside the raster is to it.
struct Wanted {
    bool small = false;  // a text companion, of a few kilobytes at most
    int of = 0;          // a companion of the raster itself (0), of its overview (1) or of its mask (2)
};

// The companions of the dataset `name` (in lower case), added to `names`.
void addCompanionNames(const std::string& name, int of, std::unordered_map<std::string, Wanted>& names) {
    const std::string stem = stemOf(name);
    const std::string extension = stem.size() < name.size() ? name.substr(stem.size() + 1) : "";
    for (const Ending& ending : afterName) {
        names.emplace(name + ending.text, Wanted{ending.small, of});
    }
    for (const Ending& ending : afterStem) {
        names.emplace(stem + ending.text, Wanted{ending.small, of});
    }
    // A world file's extension: the dataset's first and last letters and a 'w' (.tfw), or the
    // whole extension and a 'w' (.tifw).
    if (!extension.empty()) {
        names.emplace(stem + "." + extension.front() + extension.back() + "w", Wanted{true, of});
        names.emplace(stem + "." + extension + "w", Wanted{true, of});
    }
}

// The raster's companions by their names in lower case, with those its overview and mask file
// bring (each a dataset with companions of its own), wanted once that file is found.
std::unordered_map<std::string, Wanted> companionNames(const std::string& leaf) {
    const std::string name = lowered(leaf);
    std::unordered_map<std::string, Wanted> names;
    addCompanionNames(name, 0, names);
    addCompanionNames(name + ".ovr", 1, names);
    addCompanionNames(name + ".msk", 2, names);
    names.erase(name);
    return names;
}

const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "a device";
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What the descriptor's /proc entry says the file open is: its path when it was opened.
std::string openPath(int fd) {
    char path[PATH_MAX];
    const std::string entry = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = readlink(entry.c_str(), path, sizeof path);
    return size > 0 && static_cast<std::size_t>(size) < sizeof path
               ? std::string(path, static_cast<std::size_t>(size))
               : std::string();
}

// Whether the file open as `fd` (`info`) has a name of its own in the folder open as `folder`:
// `name` itself when it is no link, or the last part of the path the file was opened at.
bool inFolder(int folder, int fd, const std::string& name, const struct stat& info) {
    struct stat here {};
    if (fstatat(folder, name.c_str(), &here, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(here, info)) {
        return true;
    }
    const std::string path = openPath(fd);
    const std::size_t slash = path.rfind('/');
    const std::string leaf = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    return !leaf.empty() && fstatat(folder, leaf.c_str(), &here, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(here, info);
}

std::string linkText(int folder, const std::string& name) {
    char target[PATH_MAX];
    const ssize_t size = readlinkat(folder, name.c_str(), target, sizeof target);
    return size > 0 && static_cast<std::size_t>(size) < sizeof target
               ? std::string(target, static_cast<std::size_t>(size))
               : std::string();
}

// The folder, open to be listed when it may be, else only to stand for it.
int openFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A name in the folder that is a companion, and what it is to the raster.
struct Found {
    std::string name;
    Wanted wanted;
};

// The companions among the names in the folder open as `folder`, listed once through a descriptor
// of its own; only a name that starts with the raster's stem, in any case, is looked at further.
std::vector<Found> companionsIn(int folder, const std::string& leaf) {
    std::vector<Found> found;
    const std::string stem = stemOf(leaf);
    const std::unordered_map<std::string, Wanted> wanted = companionNames(leaf);
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return found;
    }
    bool datasets[3] = {true, false, false};  // the raster, its overview, its mask
    while (const struct dirent* entry = readdir(entries)) {
        if (strncasecmp(entry->d_name, stem.c_str(), stem.size()) != 0) {
            continue;
        }
        const std::string name = entry->d_name;
        const auto match = wanted.find(lowered(name));
        if (match != wanted.end()) {
            found.push_back({name, match->second});
            const std::string lower = lowered(name);
            datasets[1] = datasets[1] || lower == lowered(leaf) + ".ovr";
            datasets[2] = datasets[2] || lower == lowered(leaf) + ".msk";
        }
    }
    closedir(entries);
    std::erase_if(found, [&datasets](const Found& f) { return !datasets[f.wanted.of]; });
    return found;
}

// Fails when the companion open as `companion.fd` (`info`) is not read: no regular file, one
// outside the folder open as `folder`, or a text larger than any real one.
Error checkOpen(const std::string& input, int folder, const Companion& companion, const struct stat& info,
                bool small) {
    const std::string name = fs::path(companion.name).filename().string();
    struct stat link {};
    const bool linked =
        fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode);
    const std::string what = linked ? "a link to " : "";
    const std::string start = "cannot read '" + input + "': its companion '" + companion.name + "' is ";
    if (!S_ISREG(info.st_mode)) {
        return Error(start + what + kindOf(info.st_mode) + ", not a regular file");
    }
    if (!inFolder(folder, companion.fd, name, info)) {
        return Error(start + "a link to '" + linkText(folder, name) +
                     "', outside its folder; only files in the input's own folder are read");
    }
    if (small && info.st_size > textCompanionBytes) {
        return Error(start + what + "a file of " + std::to_string(info.st_size) +
                     " bytes, more than any real one (at most " + std::to_string(textCompanionBytes) + ")");
    }
    return Error{};
}

}  // namespace

void RasterCompanions::close() {
    for (const Companion& companion : files_) {
        ::close(companion.fd);
    }
    files_.clear();
    if (folder_ >= 0) {
        ::close(folder_);
    }
    folder_ = -1;
}

Error RasterCompanions::open(const std::string& input, int inputFd) {
    close();
    const fs::path path(input);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string own = path.filename().string();
    folder_ = openFolder(folder.string());
    if (folder_ < 0) {
        return Error{};  // a folder that cannot be opened cannot be read from either
    }
    struct stat opened {};
    struct stat named {};
    if (inputFd >= 0 && (fstat(inputFd, &opened) != 0 || fstatat(folder_, own.c_str(), &named, 0) != 0 ||
                         !sameFile(opened, named))) {
        return checkSameFile(input, -1);
    }
    for (const Found& found : companionsIn(folder_, own)) {
        const std::string& name = found.name;
        // Opened first, without reading (a FIFO or device is not opened for real), and only what
        // is open is checked: a name swapped after this changes nothing held here.
        const int fd = openat(folder_, name.c_str(), O_PATH | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            if (fd >= 0) {
                ::close(fd);
            }
            continue;  // gone, a link to nothing, or a folder: GDAL cannot read it either
        }
        const Companion companion{(folder / name).string(), fd, static_cast<std::int64_t>(info.st_size)};
        if (Error unfit = checkOpen(input, folder_, companion, info, found.wanted.small)) {
            ::close(fd);
            return unfit;
        }
        files_.push_back(companion);
    }
    return Error{};
}

Error checkRasterCompanions(const std::string& input) {
    RasterCompanions companions;
    return companions.open(input);
}

Error checkSameFile(const std::string& input, int fd) {
    struct stat opened {};
    struct stat named {};
    if (fd < 0 || fstat(fd, &opened) != 0 || stat(input.c_str(), &named) != 0 || !sameFile(opened, named)) {
        return Error("cannot read '" + input + "': the file was replaced while it was being opened");
    }
    return Error{};
}

bool namesDescriptor(const std::string& name) {
    fs::path path(name);
    // A descriptor's entry in /proc, or a link (/dev/stdin, /dev/fd) that leads to one.
    for (int links = 0; links < 8; ++links) {
        std::error_code failed;
        const fs::path folder =
            fs::canonical(path.has_parent_path() ? path.parent_path() : fs::path("."), failed);
        if (failed) {
            return false;
        }
        if (folder.filename() == "fd" && folder.string().starts_with("/proc/")) {
            return true;
        }
        const fs::path target = fs::read_symlink(path, failed);
        if (failed) {
            return false;
        }
        path = target.is_absolute() ? target : folder / target;
    }
    return false;
}

Error givenName(const Error& result, const std::string& read, const std::string& given,
                std::vector<std::string>* files) {
    if (read == given) {
        return result;
    }
    if (files != nullptr) {
        std::replace(files->begin(), files->end(), read, given);
    }
    if (!result) {
        return result;
    }
    // Where it is the whole name: /proc/self/fd/3 is not the start of /proc/self/fd/30.
    std::string text = result.message();
    for (std::size_t at = text.find(read); at != std::string::npos;) {
        const std::size_t end = at + read.size();
        if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
            at = text.find(read, end);
            continue;
        }
        text.replace(at, read.size(), given);
        at = text.find(read, at + given.size());
    }
    return Error(text);
}

}  // namespace morvane::readers
