/*
 * Closes the held descriptor through reset, on destruction or replacement; get only lends it.
 */
#pragma once

#include <unistd.h>

namespace morvane::readers::helper {

// A file descriptor, closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    // Negative means none is held, so the -1 of a failed open is not closed.
    int fd_;
};

}  // namespace morvane::readers::helper
