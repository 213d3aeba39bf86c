#include "readers/RasterSandbox.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <sstream>
#include <type_traits>

namespace morvane::readers {

namespace {

static_assert(std::is_trivially_copyable_v<grid::GroundCells> && std::is_trivially_copyable_v<Point3>);

// The child's address space: the largest grid the tool holds, GDAL's block cache and its libraries.
constexpr rlim_t memoryLimit = rlim_t{8} << 30;
// CPU seconds: far more than a full read of the largest raster takes.
constexpr rlim_t cpuLimit = 600;

// What the child sends: plain values and sized strings, in one buffer.
class Message {
public:
    template <class T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void putText(const std::string& text) {
        put(static_cast<std::uint64_t>(text.size()));
        bytes_.append(text);
    }
    void putBytes(const void* data, std::size_t size) { bytes_.append(static_cast<const char*>(data), size); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Reads back what Message wrote; false once the buffer runs short.
class Reading {
public:
    explicit Reading(const std::string& bytes) : bytes_(bytes) {}
    template <class T>
    bool take(T& value) {
        return takeBytes(&value, sizeof value);
    }
    bool takeText(std::string& text) {
        std::uint64_t size = 0;
        if (!take(size) || size > bytes_.size() - at_) {
            return false;
        }
        text.assign(bytes_, at_, static_cast<std::size_t>(size));
        at_ += static_cast<std::size_t>(size);
        return true;
    }
    bool takeBytes(void* data, std::size_t size) {
        if (size > bytes_.size() - at_) {
            return false;
        }
        std::memcpy(data, bytes_.data() + at_, size);
        at_ += size;
        return true;
    }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string readAll(int fd) {
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

void limitChild() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers reserve far more address space than is ever used.
    const struct rlimit memory {
        memoryLimit, memoryLimit
    };
    setrlimit(RLIMIT_AS, &memory);
#endif
    const struct rlimit cpu {
        cpuLimit, cpuLimit + 5
    };
    setrlimit(RLIMIT_CPU, &cpu);
}

// The child: reads, then sends the error or the grid, the files read and what it said.
[[noreturn]] void runChild(int fd, const ReadSettings& settings, const RasterRead& read) {
    limitChild();
    // Memory that runs out in the child is its limit, told by the parent.
    std::set_new_handler([] { _exit(3); });
    if (const char* test = std::getenv("MORVANE_TEST_RASTER_CHILD"); test != nullptr) {
        if (std::strcmp(test, "abort") == 0) {
            std::abort();
        }
        if (std::strcmp(test, "allocate") == 0) {
            volatile char* hoard = new char[memoryLimit];
            hoard[0] = 1;
        }
    }
    std::ostringstream said;
    std::vector<std::string> files;
    ReadSettings own = settings;
    own.err = settings.err != nullptr ? &said : nullptr;
    own.companions = settings.companions != nullptr ? &files : nullptr;
    grid::HeightGrid grid;
    Message message;
    try {
        const Error error = read(own, grid);
        message.putText(said.str());
        message.put(static_cast<bool>(error));
        if (error) {
            message.putText(error.message());
        } else {
            message.put(static_cast<std::uint64_t>(files.size()));
            for (const std::string& file : files) {
                message.putText(file);
            }
            message.put(grid.rows);
            message.put(grid.cols);
            message.put(grid.sourceRows);
            message.put(grid.sourceCols);
            message.put(grid.rowFactor);
            message.put(grid.colFactor);
            message.put(grid.light.has_value());
            message.put(grid.light.value_or(Point3{}));
            message.put(grid.ground.has_value());
            message.put(grid.ground.value_or(grid::GroundCells{}));
            message.put(static_cast<std::uint64_t>(grid.heights.size()));
            message.putBytes(grid.heights.data(), grid.heights.size() * sizeof(double));
        }
    } catch (const std::bad_alloc&) {
        _exit(3);
    }
    _exit(writeAll(fd, message.bytes()) ? 0 : 4);
}

Error takeResult(const std::string& bytes, const std::string& name, const ReadSettings& settings,
                 grid::HeightGrid& grid) {
    Reading in(bytes);
    std::string said;
    bool failed = false;
    const Error broken(name + ": the raster reader sent an incomplete result");
    if (!in.takeText(said) || !in.take(failed)) {
        return broken;
    }
    if (settings.err != nullptr) {
        *settings.err << said;
    }
    if (failed) {
        std::string reason;
        return in.takeText(reason) ? Error(reason) : broken;
    }
    std::uint64_t count = 0;
    if (!in.take(count)) {
        return broken;
    }
    std::vector<std::string> files(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1 << 16)));
    for (std::string& file : files) {
        if (!in.takeText(file)) {
            return broken;
        }
    }
    if (settings.companions != nullptr) {
        *settings.companions = std::move(files);
    }
    bool hasLight = false;
    bool hasGround = false;
    Point3 light;
    grid::GroundCells ground;
    std::uint64_t size = 0;
    if (!in.take(grid.rows) || !in.take(grid.cols) || !in.take(grid.sourceRows) || !in.take(grid.sourceCols) ||
        !in.take(grid.rowFactor) || !in.take(grid.colFactor) || !in.take(hasLight) || !in.take(light) ||
        !in.take(hasGround) || !in.take(ground) || !in.take(size) || size > bytes.size() / sizeof(double)) {
        return broken;
    }
    grid.heights.resize(static_cast<std::size_t>(size));
    if (!in.takeBytes(grid.heights.data(), grid.heights.size() * sizeof(double))) {
        return broken;
    }
    grid.light = hasLight ? std::optional<Point3>(light) : std::nullopt;
    grid.ground = hasGround ? std::optional<grid::GroundCells>(ground) : std::nullopt;
    return Error{};
}

std::string endOf(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU) {
            return "the time limit";
        }
        const char* abbreviation = sigabbrev_np(signal);
        return std::string("signal SIG") + (abbreviation != nullptr ? abbreviation : std::to_string(signal));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        return "the memory limit";
    }
    return "a failure (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
}

}  // namespace

Error readInChild(const std::string& name, const ReadSettings& settings, grid::HeightGrid& grid,
                  const RasterRead& read) {
    grid = grid::HeightGrid{};
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return Error(name + ": cannot start the raster reader: " + std::strerror(errno));
    }
    if (settings.err != nullptr) {
        settings.err->flush();
    }
    const pid_t child = fork();
    if (child < 0) {
        const Error error(name + ": cannot start the raster reader: " + std::strerror(errno));
        ::close(ends[0]);
        ::close(ends[1]);
        return error;
    }
    if (child == 0) {
        ::close(ends[0]);
        runChild(ends[1], settings, read);
    }
    ::close(ends[1]);
    const std::string bytes = readAll(ends[0]);
    ::close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return Error(name + ": the raster reader was ended by " + endOf(status) + "; nothing is drawn");
    }
    return takeResult(bytes, name, settings, grid);
}

}  // namespace morvane::readers
