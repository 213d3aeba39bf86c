#pragma once

#include <sys/stat.h>

#include <string>

#include "errors/Error.h"

namespace morvane::writers {

// An open folder, by a descriptor that only names it (O_PATH): the folder an output is written
// in, which stays the same folder however it is renamed while the output is written.
class Folder {
public:
    Folder() = default;
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder() { reset(); }
    Folder(Folder&& other) noexcept : fd_(other.release()) {}
    Folder& operator=(Folder&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    int fd_ = -1;
};

// Where an output name finally leads: the folder its file is in, the file's name there, and the
// same as one path (links replaced by what they name, so the system reads it to the same file).
struct OutputTarget {
    Folder folder;
    std::string leaf;
    std::string path;
    bool exists = false;
    struct stat info {};  // the file's, when it exists
};

// Walks an output name one folder at a time, following each symbolic link, a relative one from
// its own folder, as the system would, except that a link in a sticky world-writable folder (such
// as /tmp) is followed only when it belongs to the caller or to the folder's owner: another user's
// link there could lead a privileged run onto a file its owner could not write. A folder or a file
// that is not a regular one is refused with the reason.
Error resolveOutputTarget(const std::string& output, OutputTarget& target);

}  // namespace morvane::writers
