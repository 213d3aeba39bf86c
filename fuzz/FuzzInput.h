#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace morvane::fuzz {

// The fuzzer's bytes as a file the Surface can open by name: an anonymous in-memory file, so no
// disk is touched and parallel fuzzing jobs never share one.
class InputFile {
public:
    InputFile(const std::uint8_t* data, std::size_t size) {
        fd_ = memfd_create("morvane-fuzz", 0);
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0) {
                std::perror("write");
                std::abort();
            }
            done += static_cast<std::size_t>(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~InputFile() { close(fd_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const char* path() const { return path_.c_str(); }

private:
    int fd_ = -1;
    std::string path_;
};

// The grid size the file's counts declare, read the way load reads them; -1 when they are not
// both there. The targets leave grids beyond a bound alone: their cost grows with the declared
// size by design (a short file still gives a surface of its declared size), which is not what the
// fuzzing looks for.
std::int64_t declaredPoints(const std::uint8_t* data, std::size_t size);

}  // namespace morvane::fuzz
