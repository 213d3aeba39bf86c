#include "writers/OutputPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace morvane::writers {

void Folder::reset(int fd) {
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = fd;
}

namespace {

constexpr int maxLinks = 40;  // as the kernel follows, before it says ELOOP

Error systemError(int error) {
    return Error(std::strerror(error));
}

// The parts of a path between its slashes, empty ones left out.
void splitInto(const std::string& path, std::deque<std::string>& parts) {
    std::deque<std::string> split;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            split.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    parts.insert(parts.begin(), split.begin(), split.end());
}

// Opens the folder `name` of the folder `at` in place of `folder`, never through a link (a link
// is looked at by the walk first); the system's reason when it cannot, in `error` too.
Error enter(Folder& folder, int at, const char* name, int* error = nullptr) {
    const int fd = openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr) {
            *error = errno;
        }
        return systemError(errno);
    }
    folder.reset(fd);
    return Error{};
}

// Whether the caller may follow the link `link` found in the folder `folder`.
Error mayFollow(const Folder& folder, const struct stat& link, const std::string& name) {
    struct stat info {};
    if (fstat(folder.get(), &info) != 0) {
        return systemError(errno);
    }
    const bool stickyShared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    if (stickyShared && link.st_uid != geteuid() && link.st_uid != info.st_uid) {
        return Error("the symbolic link '" + name +
                     "' is not followed: it is in a sticky world-writable folder and belongs to neither "
                     "this user nor the folder's owner");
    }
    return Error{};
}

// The text of the link `name` in the folder.
Error readLink(const Folder& folder, const std::string& name, const struct stat& info, std::string& text) {
    std::vector<char> link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
    const ssize_t length = readlinkat(folder.get(), name.c_str(), link.data(), link.size());
    if (length < 0) {
        return systemError(errno);
    }
    if (static_cast<std::size_t>(length) >= link.size()) {
        return systemError(ENAMETOOLONG);  // the link changed while it was read
    }
    text.assign(link.data(), static_cast<std::size_t>(length));
    return text.empty() ? systemError(ENOENT) : Error{};
}

// The final part: a regular file, or no file yet.
Error finish(OutputTarget& target, bool mustBeFolder) {
    if (fstatat(target.folder.get(), target.leaf.c_str(), &target.info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        if (error != ENOENT) {
            return systemError(error);
        }
        target.exists = false;
        return mustBeFolder ? systemError(EISDIR) : Error{};
    }
    if (S_ISDIR(target.info.st_mode) || mustBeFolder) {
        return systemError(S_ISDIR(target.info.st_mode) ? EISDIR : ENOTDIR);
    }
    if (!S_ISREG(target.info.st_mode)) {
        return Error("not a regular file (a device, FIFO or socket is not replaced)");
    }
    target.exists = true;
    return Error{};
}

}  // namespace

Error resolveOutputTarget(const std::string& output, OutputTarget& target) {
    if (output.empty()) {
        return systemError(ENOENT);
    }
    std::deque<std::string> parts;
    splitInto(output, parts);
    const bool absolute = output.front() == '/';
    if (Error error = enter(target.folder, AT_FDCWD, absolute ? "/" : ".")) {
        return error;
    }
    target.path = absolute ? "/" : "";
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        struct stat info {};
        if (fstatat(target.folder.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
            if (++links > maxLinks) {
                return systemError(ELOOP);
            }
            std::string text;
            Error error = mayFollow(target.folder, info, target.path + part);
            if (error || (error = readLink(target.folder, part, info, text))) {
                return error;
            }
            splitInto(text, parts);
            if (text.front() == '/') {
                if ((error = enter(target.folder, AT_FDCWD, "/"))) {
                    return error;
                }
                target.path = "/";
            }
            continue;
        }
        if (parts.empty()) {
            target.leaf = part;
            target.path += part;
            return finish(target, output.back() == '/');
        }
        int reason = 0;
        if (Error error = enter(target.folder, target.folder.get(), part.c_str(), &reason)) {
            if (reason != ENOTDIR ||
                fstatat(target.folder.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISLNK(info.st_mode)) {
                return error;
            }
            // A link put in the folder's place since it was looked at: looked at again, as a link.
            parts.push_front(part);
            continue;
        }
        target.path += part + "/";
    }
    return systemError(EISDIR);  // "/", or a link to it
}

}  // namespace morvane::writers
