#include "readers/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane::readers {

namespace {

// Whether the open descriptor is a regular file; the reason when it is not, or cannot be told.
const char* notRegular(int fd, struct stat& info) {
    if (fstat(fd, &info) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return std::strerror(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file (a FIFO, device or socket is not read)";
    }
    return nullptr;
}

}  // namespace

Error InputFile::open(const std::string& name) {
    file_.reset();
    name_ = name;
    const std::string prefix = "cannot open '" + name + "': ";
    // Without O_NONBLOCK, opening a FIFO waits for a writer; with it the open returns at once and
    // fstat tells what the file is.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Error(prefix + std::strerror(errno));
    }
    struct stat info {};
    if (const char* reason = notRegular(fd, info)) {
        Error error(prefix + reason);
        ::close(fd);
        return error;
    }
    // Reads block again from here on, as a plain file's reads do anyway.
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* file = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : fdopen(fd, "rb");
    if (file == nullptr) {
        Error error(prefix + std::strerror(errno));
        ::close(fd);
        return error;
    }
    file_.reset(file);
    size_ = static_cast<std::int64_t>(info.st_size);
    return Error{};
}

}  // namespace morvane::readers
