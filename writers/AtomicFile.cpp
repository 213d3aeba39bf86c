#include "writers/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

namespace morvane::writers {

namespace {

constexpr int maxLinks = 40;  // as the kernel follows, before it says ELOOP

Error systemError(int error) {
    return Error(std::strerror(error));
}

// The names of the temporary files that exist, for the signal handler: a fixed table, written
// before a file is created and cleared after it is renamed or removed, so that the handler finds
// every temporary file with no allocation and no lock.
struct TemporaryName {
    enum : int { Free, Claimed, Named };
    std::atomic<int> state{Free};
    char name[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the table's states");

constexpr int tableSize = 16;  // the tool has two outputs open at most
TemporaryName temporaries[tableSize];

// A free place of the table holding `name`, or -1 when the table is full or the name too long.
int claimSlot(const std::string& name) {
    if (name.size() >= sizeof(TemporaryName::name)) {
        return -1;
    }
    for (int i = 0; i < tableSize; ++i) {
        int expected = TemporaryName::Free;
        if (temporaries[i].state.compare_exchange_strong(expected, TemporaryName::Claimed)) {
            std::memcpy(temporaries[i].name, name.c_str(), name.size() + 1);
            temporaries[i].state.store(TemporaryName::Named);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int& slot) {
    if (slot >= 0) {
        temporaries[slot].state.store(TemporaryName::Free);
        slot = -1;
    }
}

// Only async-signal-safe calls: unlink and _exit.
extern "C" void removeTemporariesAndExit(int signal) {
    for (TemporaryName& temporary : temporaries) {
        if (temporary.state.load() == TemporaryName::Named) {
            unlink(temporary.name);
        }
    }
    _exit(128 + signal);
}

// A name for a temporary file in the folder, random enough that no other run picks it.
std::string temporaryName(const std::filesystem::path& folder) {
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        const auto seed = static_cast<unsigned long>(getpid()) ^ static_cast<unsigned long>(time(nullptr));
        std::memcpy(random, &seed, std::min(sizeof seed, sizeof random));
    }
    std::string name = ".morvane-render-";
    constexpr const char* digits = "0123456789abcdef";
    for (const unsigned char byte : random) {
        name += digits[byte >> 4];
        name += digits[byte & 15];
    }
    return (folder / name).string();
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
    if (fd_ >= 0 && !standardOutput_) {
        close(fd_);
    }
    fd_ = -1;
    standardOutput_ = false;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
    releaseSlot(slot_);
    flushed_ = false;
}

Error AtomicFile::fail(std::string reason) {
    discard();
    return Error(std::move(reason));
}

Error AtomicFile::open(const std::string& target) {
    discard();
    if (target == "-") {
        target_ = target;
        fd_ = STDOUT_FILENO;
        standardOutput_ = true;
        return Error{};
    }
    bool exists = false;
    mode_t mode = 0;
    if (const Error error = resolveTarget(target, target_, exists, mode)) {
        return error;
    }
    std::filesystem::path folder = std::filesystem::path(target_).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // The name is in the table before the file exists: a signal at any moment finds it.
    int fd = -1;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && fd < 0 && error == EEXIST; ++attempt) {
        const std::string temporary = temporaryName(folder);
        slot_ = claimSlot(temporary);
        if (slot_ < 0) {
            return Error(temporary.size() >= PATH_MAX ? std::strerror(ENAMETOOLONG)
                                                      : "too many output files open at once");
        }
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        error = errno;
        if (fd < 0) {
            releaseSlot(slot_);
        } else {
            temporary_ = temporary;
        }
    }
    if (fd < 0) {
        return systemError(error);
    }
    fd_ = fd;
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

Error AtomicFile::flush() {
    if (fd_ < 0) {
        return systemError(EBADF);
    }
    if (standardOutput_) {
        // Each write went out whole; a pipe or terminal has no disk to reach.
        flushed_ = true;
        return Error{};
    }
    if (fsync(fd_) != 0) {
        return fail(std::strerror(errno));
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        return fail(std::strerror(errno));
    }
    flushed_ = true;
    return Error{};
}

Error AtomicFile::commit() {
    if (!flushed_) {
        if (const Error error = flush()) {
            return error;
        }
    }
    if (standardOutput_) {
        discard();
        return Error{};
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return fail(std::strerror(errno));
    }
    temporary_.clear();
    releaseSlot(slot_);
    flushed_ = false;
    return Error{};
}

Error resolveOutput(const std::string& output, std::string& resolved, bool& exists) {
    mode_t mode = 0;
    return resolveTarget(output, resolved, exists, mode);
}

void removeTemporariesOnSignals() {
    constexpr int signals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndExit;
    sigemptyset(&action.sa_mask);
    for (const int signal : signals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : signals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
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
