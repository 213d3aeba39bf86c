#include "writers/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

namespace morvane::writers {

namespace {

Error systemError(int error) {
    return Error(std::strerror(error));
}

// The temporary files that exist, by their folder's descriptor and their name in it, for the
// signal handler: a fixed table, written before a file is created and cleared after it is renamed
// or removed, so that the handler finds every temporary file with no allocation and no lock, in
// its folder wherever that folder has moved.
struct TemporaryName {
    enum : int { Free, Claimed, Named };
    std::atomic<int> state{Free};
    int folder = -1;
    char name[32] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the table's states");

constexpr int tableSize = 16;  // the tool has two outputs open at most
TemporaryName temporaries[tableSize];

// A free place of the table holding `name` in `folder`, or -1 when the table is full.
int claimSlot(int folder, const std::string& name) {
    if (name.size() >= sizeof(TemporaryName::name)) {
        return -1;
    }
    for (int i = 0; i < tableSize; ++i) {
        int expected = TemporaryName::Free;
        if (temporaries[i].state.compare_exchange_strong(expected, TemporaryName::Claimed)) {
            temporaries[i].folder = folder;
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

// Only async-signal-safe calls: unlinkat and _exit.
extern "C" void removeTemporariesAndExit(int signal) {
    for (TemporaryName& temporary : temporaries) {
        if (temporary.state.load() == TemporaryName::Named) {
            unlinkat(temporary.folder, temporary.name, 0);
        }
    }
    _exit(128 + signal);
}

// A name for a temporary file, random enough that no other run picks it.
std::string temporaryName() {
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
    return name;
}

// The owner and permissions of the file replaced, given to its replacement where the caller can:
// the owner and group (a caller who is not root keeps its own, and the group when it is one of
// its own), and the permission bits without set-user-ID and set-group-ID, which a file rewritten
// by another program must not carry on. A new file gets the permissions of any new file.
Error takeOwnerAndMode(int fd, const OutputTarget& target) {
    mode_t mode = target.info.st_mode & 01777;
    if (target.exists) {
        if (fchown(fd, target.info.st_uid, target.info.st_gid) != 0) {
            (void)!fchown(fd, static_cast<uid_t>(-1), target.info.st_gid);
        }
    } else {
        // The temporary file is private; a new picture gets the permissions of any new file.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    return fchmod(fd, mode) != 0 ? systemError(errno) : Error{};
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
        unlinkat(folder_.get(), temporary_.c_str(), 0);
        temporary_.clear();
    }
    releaseSlot(slot_);
    folder_.reset();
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
    OutputTarget resolved;
    if (const Error error = resolveOutputTarget(target, resolved)) {
        return error;
    }
    folder_ = std::move(resolved.folder);
    target_ = resolved.leaf;
    // The name is in the table before the file exists: a signal at any moment finds it.
    int fd = -1;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && fd < 0 && error == EEXIST; ++attempt) {
        const std::string temporary = temporaryName();
        slot_ = claimSlot(folder_.get(), temporary);
        if (slot_ < 0) {
            discard();
            return Error("too many output files open at once");
        }
        fd = openat(folder_.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                    0600);
        error = errno;
        if (fd < 0) {
            releaseSlot(slot_);
        } else {
            temporary_ = temporary;
        }
    }
    if (fd < 0) {
        discard();
        return systemError(error);
    }
    fd_ = fd;
    if (const Error failed = takeOwnerAndMode(fd_, resolved)) {
        return fail(failed.message());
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
    if (renameat(folder_.get(), temporary_.c_str(), folder_.get(), target_.c_str()) != 0) {
        return fail(std::strerror(errno));
    }
    temporary_.clear();
    releaseSlot(slot_);
    folder_.reset();
    flushed_ = false;
    return Error{};
}

Error resolveOutput(const std::string& output, std::string& resolved, bool& exists) {
    OutputTarget target;
    const Error error = resolveOutputTarget(output, target);
    resolved = target.path;
    exists = target.exists;
    return error;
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
