#include "writers/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace morvane::writers {

namespace {

constexpr int maxLinks = 40;  // as the kernel follows, before it says ELOOP

Error systemError(int error) {
    return Error(std::strerror(error));
}

// The file an output name finally stands for: links followed, each relative one from its own
// folder. `exists` tells whether it is there already (then `mode` holds its permissions).
Error resolveTarget(const std::string& output, std::string& resolved, bool& exists, mode_t& mode) {
    std::filesystem::path path(output);
    for (int hop = 0; hop <= maxLinks; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            const int error = errno;
            if (error == ENOENT) {
                exists = false;
                resolved = path.string();
                return Error{};
            }
            return systemError(error);
        }
        if (S_ISLNK(info.st_mode)) {
            std::vector<char> link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
            const ssize_t length = readlink(path.c_str(), link.data(), link.size());
            if (length < 0) {
                return systemError(errno);
            }
            if (static_cast<std::size_t>(length) >= link.size()) {
                return systemError(ENAMETOOLONG);  // the link changed while it was read
            }
            const std::filesystem::path next(std::string(link.data(), static_cast<std::size_t>(length)));
            path = next.is_absolute() ? next : path.parent_path() / next;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            return systemError(EISDIR);
        }
        if (!S_ISREG(info.st_mode)) {
            return Error("not a regular file (a device, FIFO or socket is not replaced)");
        }
        exists = true;
        mode = info.st_mode & 07777;
        resolved = path.string();
        return Error{};
    }
    return systemError(ELOOP);
}

}  // namespace

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

Error AtomicFile::fail(std::string reason) {
    discard();
    return Error(std::move(reason));
}

Error AtomicFile::open(const std::string& target) {
    discard();
    bool exists = false;
    mode_t mode = 0;
    if (const Error error = resolveTarget(target, target_, exists, mode)) {
        return error;
    }
    std::filesystem::path folder = std::filesystem::path(target_).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string temporary = (folder / ".morvane-render-XXXXXX").string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return systemError(errno);
    }
    fd_ = fd;
    temporary_ = temporary;
    if (!exists) {
        // mkstemp makes the file private; a new picture gets the permissions of any new file.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd_, mode) != 0) {
        return fail(std::strerror(errno));
    }
    return Error{};
}

Error AtomicFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) {
        return systemError(EBADF);
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            return fail(std::strerror(error));
        }
        if (written == 0) {
            return fail("the system wrote nothing");
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return Error{};
}

Error AtomicFile::commit() {
    if (fd_ < 0) {
        return systemError(EBADF);
    }
    if (fsync(fd_) != 0) {
        return fail(std::strerror(errno));
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        return fail(std::strerror(errno));
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return fail(std::strerror(errno));
    }
    temporary_.clear();
    return Error{};
}

Error writeFileAtomically(const std::string& target, const void* data, std::size_t size) {
    AtomicFile file;
    if (Error error = file.open(target)) {
        return error;
    }
    if (Error error = file.write(data, size)) {
        return error;
    }
    return file.commit();
}

}  // namespace morvane::writers
