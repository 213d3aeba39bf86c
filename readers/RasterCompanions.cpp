/*
 * Looks through the folder of a raster for entries whose names extend the raster's stem, and
 * compares the raster's path with an already open descriptor. The check and the listing share one
 * name test and both leave out the input itself; the check stops at the first companion it
 * rejects, while the listing drops whatever is not a regular file. Nothing is kept between calls,
 * so each answer holds only for the moment of its stat calls.
 */
#include "readers/RasterCompanions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>

namespace morvane::readers {

namespace {

namespace fs = std::filesystem;

// The most a text companion holds: a projection, georeferencing or metadata of a few kilobytes.
constexpr std::int64_t textCompanionBytes = 1 << 20;

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// which bytes above 127 become where char is signed.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// `stem` must already be lowered; only `name` is lowered here. With stem "t", "T.TIF.OVR" and
// "t_rpc.txt" match, but "t2.tif" does not, since '2' follows the stem. The size test comes first
// so that lower[stem.size()] is a real character.
bool isCompanionName(const std::string& name, const std::string& stem) {
    const std::string lower = lowered(name);
    return lower.size() > stem.size() && lower.starts_with(stem) &&
           (lower[stem.size()] == '.' || lower[stem.size()] == '_');
}

bool isTextCompanion(const std::string& name) {
    const std::string lower = lowered(name);
    for (const char* end : {".prj", ".xml", ".txt", ".rpb", ".imd", ".hdr", ".wld", ".tfw", ".aux"}) {
        if (lower.ends_with(end)) {
            return true;
        }
    }
    return false;
}

// Expects a mode that is neither a regular file nor a directory, so what is left after FIFO and
// socket is a character or block device.
const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "a device";
}

}  // namespace

Error checkRasterCompanions(const std::string& input) {
    const fs::path path(input);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string own = path.filename().string();
    const std::string stem = lowered(path.stem().string());
    std::error_code failed;
    fs::directory_iterator entries(folder, failed);
    if (failed) {
        return Error{};  // a folder that cannot be listed cannot be read from either
    }
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name == own || !isCompanionName(name, stem)) {
            continue;
        }
        struct stat link {};
        struct stat info {};
        // lstat tells whether the entry is itself a link, for the message; stat follows it, so
        // type and size are judged on the target.
        if (lstat(entry.path().c_str(), &link) != 0 || stat(entry.path().c_str(), &info) != 0) {
            continue;  // gone, or a link to nothing: GDAL cannot open it either
        }
        const std::string shown = (folder / name).string();
        const std::string linked = S_ISLNK(link.st_mode) ? "a link to " : "";
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
            return Error("cannot read '" + input + "': its companion '" + shown + "' is " + linked +
                         kindOf(info.st_mode) + ", not a regular file");
        }
        if (S_ISREG(info.st_mode) && isTextCompanion(name) && info.st_size > textCompanionBytes) {
            return Error("cannot read '" + input + "': its companion '" + shown + "' is " + linked +
                         "a file of " + std::to_string(info.st_size) +
                         " bytes, more than any real one (at most " + std::to_string(textCompanionBytes) +
                         ")");
        }
    }
    return Error{};
}

std::vector<std::string> rasterCompanions(const std::string& input) {
    const fs::path path(input);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string own = path.filename().string();
    const std::string stem = lowered(path.stem().string());
    std::vector<std::string> companions;
    std::error_code failed;
    // The error_code forms do not throw on a listing failure: the loop ends and the companions
    // found so far are returned.
    for (fs::directory_iterator entries(folder, failed), end; !failed && entries != end;
         entries.increment(failed)) {
        const std::string name = entries->path().filename().string();
        struct stat info {};
        if (name != own && isCompanionName(name, stem) && stat(entries->path().c_str(), &info) == 0 &&
            S_ISREG(info.st_mode)) {
            companions.push_back((folder / name).string());
        }
    }
    return companions;
}

Error checkSameFile(const std::string& input, int fd) {
    struct stat opened {};
    struct stat named {};
    // Device and inode together identify a file. The comparisons run only once both calls have
    // succeeded, and a failed call gives the same error.
    if (fstat(fd, &opened) != 0 || stat(input.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        return Error("cannot read '" + input + "': the file was replaced while it was being opened");
    }
    return Error{};
}

}  // namespace morvane::readers
