#include "writers/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace morvane::writers {

namespace {

constexpr int maxLinks = 40;  // as the kernel follows, before it says ELOOP

std::string systemReason(int error) {
    return std::strerror(error);
}

// The file an output name finally stands for: links followed, each relative one from its own
// folder. `exists` tells whether it is there already (then `mode` holds its permissions).
bool resolveTarget(const std::string& output, std::string& resolved, bool& exists, mode_t& mode,
                   std::string& reason) {
    std::filesystem::path path(output);
    for (int hop = 0; hop <= maxLinks; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            const int error = errno;
            if (error == ENOENT) {
                exists = false;
                resolved = path.string();
                return true;
            }
            reason = systemReason(error);
            return false;
        }
        if (S_ISLNK(info.st_mode)) {
            std::vector<char> link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
            const ssize_t length = readlink(path.c_str(), link.data(), link.size());
            if (length < 0) {
                reason = systemReason(errno);
                return false;
            }
            if (static_cast<std::size_t>(length) >= link.size()) {
                reason = systemReason(ENAMETOOLONG);  // the link changed while it was read
                return false;
            }
            const std::filesystem::path next(std::string(link.data(), static_cast<std::size_t>(length)));
            path = next.is_absolute() ? next : path.parent_path() / next;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            reason = systemReason(EISDIR);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            reason = "not a regular file (a device, FIFO or socket is not replaced)";
            return false;
        }
        exists = true;
        mode = info.st_mode & 07777;
        resolved = path.string();
        return true;
    }
    reason = systemReason(ELOOP);
    return false;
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

bool AtomicFile::open(const std::string& target, std::string& reason) {
    discard();
    bool exists = false;
    mode_t mode = 0;
    if (!resolveTarget(target, target_, exists, mode, reason)) {
        return false;
    }
    std::filesystem::path folder = std::filesystem::path(target_).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string temporary = (folder / ".morvane-render-XXXXXX").string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        reason = systemReason(errno);
        return false;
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
        reason = systemReason(errno);
        discard();
        return false;
    }
    return true;
}

bool AtomicFile::write(const void* data, std::size_t size, std::string& reason) {
    if (fd_ < 0) {
        reason = systemReason(EBADF);
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            reason = systemReason(error);
            discard();
            return false;
        }
        if (written == 0) {
            reason = "the system wrote nothing";
            discard();
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFile::commit(std::string& reason) {
    if (fd_ < 0) {
        reason = systemReason(EBADF);
        return false;
    }
    if (fsync(fd_) != 0) {
        reason = systemReason(errno);
        discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        reason = systemReason(errno);
        discard();
        return false;
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        reason = systemReason(errno);
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

bool writeFileAtomically(const std::string& target, const void* data, std::size_t size, std::string& reason) {
    AtomicFile file;
    return file.open(target, reason) && file.write(data, size, reason) && file.commit(reason);
}

}  // namespace morvane::writers
