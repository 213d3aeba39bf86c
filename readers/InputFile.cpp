#include "readers/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane::readers {

bool InputFile::open(const std::string& name, std::string& error) {
    file_.reset();
    name_ = name;
    const std::string prefix = "cannot open '" + name + "': ";
    // Without O_NONBLOCK, opening a FIFO waits for a writer; with it the open returns at once and
    // fstat tells what the file is.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = prefix + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = prefix + std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = prefix + std::strerror(EISDIR);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = prefix + "not a regular file (a FIFO, device or socket is not read)";
        ::close(fd);
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = prefix + std::strerror(errno);
        ::close(fd);
        return false;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        error = prefix + std::strerror(errno);
        ::close(fd);
        return false;
    }
    file_.reset(file);
    size_ = static_cast<std::int64_t>(info.st_size);
    return true;
}

}  // namespace morvane::readers
