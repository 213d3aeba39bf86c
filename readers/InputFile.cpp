#include "readers/InputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "readers/SignalHandlers.h"

namespace morvane::readers {

namespace {

// Whether the open descriptor is a regular file or a stream; the reason when it is neither, or
// cannot be told.
const char* notReadable(int fd, struct stat& info) {
    if (fstat(fd, &info) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return std::strerror(EISDIR);
    }
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) {
        return "not a regular file (a device is not read)";
    }
    return nullptr;
}

// The copies' names for the signal handler: a fixed table filled before a copy is made, so the
// handler finds them with no allocation and no lock.
struct CopyName {
    std::atomic<bool> named{false};
    char file[PATH_MAX] = {};
    char folder[PATH_MAX] = {};
};
constexpr int maxCopies = 4;  // the tool reads one input
CopyName copyNames[maxCopies];

constexpr int removalSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction handlersBefore[std::size(removalSignals)];

void removeCopy(CopyName& name) {
    if (name.named.load()) {
        unlink(name.file);
        rmdir(name.folder);
    }
}

// Only async-signal-safe calls: unlink, rmdir, the handler found before, or the default action.
extern "C" void removeCopiesOnSignal(int signal) {
    for (CopyName& name : copyNames) {
        removeCopy(name);
    }
    for (std::size_t i = 0; i < std::size(removalSignals); ++i) {
        if (removalSignals[i] != signal) {
            continue;
        }
        const auto before = handlersBefore[i].sa_handler;
        if (before != SIG_DFL && before != SIG_IGN) {
            before(signal);
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void removeCopiesOnSignals() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    installSignalHandler(removeCopiesOnSignal, removalSignals, handlersBefore);
}

// The streams copied so far, by the name they were given; removed at exit.
struct StreamCopy {
    std::string given;
    std::string path;
    int slot = -1;
    std::string failure;  // why the copy could not be made whole; it is then removed
};

class StreamCopies {
public:
    StreamCopies() = default;
    StreamCopies(const StreamCopies&) = delete;
    StreamCopies& operator=(const StreamCopies&) = delete;
    ~StreamCopies() {
        for (const StreamCopy& copy : copies) {
            removeCopy(copyNames[copy.slot]);
            copyNames[copy.slot].named.store(false);
        }
    }

    StreamCopy* find(const std::string& given) {
        for (StreamCopy& copy : copies) {
            if (copy.given == given) {
                return &copy;
            }
        }
        return nullptr;
    }

    // Copies the stream `fd` (given as `given`) to a new private file; its path in `path`.
    Error copy(int fd, const std::string& given, std::string& path);

private:
    std::vector<StreamCopy> copies;
};

StreamCopies streamCopies;

// A failure of reading or writing a copy, with the system's reason.
Error systemFailure(const std::string& what) {
    return Error(what + ": " + std::strerror(errno));
}

// Reads the stream to its end. A FIFO opened without waiting reads as empty before its first
// writer comes, so each read waits in poll, which wakes for data, or for the end once a writer came
// and went.
Error copyBytes(int from, int to, const std::string& given) {
    std::vector<char> buffer(std::size_t{1} << 20);
    std::int64_t total = 0;
    for (;;) {
        struct pollfd ready {
            from, POLLIN, 0
        };
        if (poll(&ready, 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return systemFailure("cannot read '" + given + "'");
        }
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            return systemFailure("cannot read '" + given + "'");
        }
        if (got == 0) {
            return Error{};
        }
        total += got;
        if (total > maxStreamBytes) {
            return Error("'" + given + "' holds more than " + std::to_string(maxStreamBytes >> 30) +
                         " GiB, the most a stream is read");
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return systemFailure("cannot copy '" + given + "' to a temporary file");
            }
            done += written;
        }
    }
}

Error StreamCopies::copy(int fd, const std::string& given, std::string& path) {
    int slot = -1;
    for (int i = 0; i < maxCopies && slot < 0; ++i) {
        slot = copyNames[i].named.load() ? -1 : i;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                         "/morvane-render-XXXXXX";
    const std::string leaf =
        given == "-" ? std::string("stdin") : std::filesystem::path(given).filename().string();
    if (slot < 0 || folder.size() + leaf.size() + 2 >= PATH_MAX) {
        return Error("cannot copy '" + given + "': too many or too long names");
    }
    // mkdtemp makes the folder private (0700); the copy is 0600 inside it.
    if (mkdtemp(folder.data()) == nullptr) {
        return systemFailure("cannot make a temporary folder for '" + given + "' in " +
                             folder.substr(0, folder.size() - 7));
    }
    path = folder + "/" + (leaf.empty() ? "stream" : leaf);
    CopyName& name = copyNames[slot];
    std::memcpy(name.folder, folder.c_str(), folder.size() + 1);
    std::memcpy(name.file, path.c_str(), path.size() + 1);
    name.named.store(true);
    copies.push_back({given, path, slot, {}});
    removeCopiesOnSignals();
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    Error error = out < 0 ? systemFailure("cannot copy '" + given + "' to a temporary file")
                          : copyBytes(fd, out, given);
    if (out >= 0 && close(out) != 0 && !error) {
        error = systemFailure("cannot copy '" + given + "' to a temporary file");
    }
    if (error) {
        // A part of the stream is no input: every later open of the name fails alike, and the
        // disk gets its space back now.
        removeCopy(name);
        copies.back().failure = error.message();
    }
    return error;
}

// The copy of a stream, made at the first open of its name: `fd` as opened (-1 for standard
// input), read from where it is.
Error copyOfStream(const std::string& given, int fd, std::string& path) {
    if (const StreamCopy* copy = streamCopies.find(given)) {
        path = copy->path;
        return copy->failure.empty() ? Error{} : Error(copy->failure);
    }
    return streamCopies.copy(fd < 0 ? STDIN_FILENO : fd, given, path);
}

}  // namespace

std::string streamCopyOf(const std::string& name) {
    const StreamCopy* copy = streamCopies.find(name);
    return copy != nullptr && copy->failure.empty() ? copy->path : std::string();
}

Error InputFile::open(const std::string& name) {
    file_.reset();
    name_ = name;
    const std::string prefix = "cannot open '" + name + "': ";
    std::string copy;
    if (name == "-") {
        if (isatty(STDIN_FILENO)) {
            return Error(prefix + "standard input is a terminal; pipe a file into it or give FILE");
        }
        // A device on standard input (< /dev/zero) would be copied without end: refused as a
        // named one is.
        struct stat info {};
        if (const char* reason = notReadable(STDIN_FILENO, info)) {
            return Error(prefix + reason);
        }
        if (const Error error = copyOfStream(name, -1, copy)) {
            return error;
        }
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer; with it the open returns at once and
    // fstat tells what the file is.
    const std::string& path = copy.empty() ? name : copy;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Error(prefix + std::strerror(errno));
    }
    struct stat info {};
    if (const char* reason = notReadable(fd, info)) {
        Error error(prefix + reason);
        ::close(fd);
        return error;
    }
    if (!S_ISREG(info.st_mode)) {
        const Error copied = copyOfStream(name, fd, copy);
        ::close(fd);
        if (copied) {
            return copied;
        }
        fd = ::open(copy.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 || fstat(fd, &info) != 0) {
            Error error(prefix + std::strerror(errno));
            if (fd >= 0) {
                ::close(fd);
            }
            return error;
        }
    }
    name_ = copy.empty() ? name : copy;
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
