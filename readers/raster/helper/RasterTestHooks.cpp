#include "readers/raster/helper/RasterTestHooks.h"

#ifdef MORVANE_RASTER_TEST_HOOKS

#include <fcntl.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

namespace morvane::readers {

std::string rasterTestAsked() {
    const char* test = std::getenv("MORVANE_TEST_RASTER_CHILD");
    return test != nullptr ? test : "";
}

void misbehaveBeforeShutIn(const std::string& test, const std::string& name) {
    if (test == "swap") {
        // The input replaced by a FIFO after the parent checked it.
        std::rename(name.c_str(), (name + "-moved").c_str());
        mkfifo(name.c_str(), 0600);
    }
}

namespace {

// Frames of the memory limit, without end, as a helper gone wrong might send them.
[[noreturn]] void flood(int message) {
    char frame[1 + 8 + 8] = {1, 8};
    for (;;) {
        if (::write(message, frame, sizeof frame) < 0) {
            _exit(3);
        }
    }
}

// A whole result (a failure), then an exit that is no success: the result is not believed.
[[noreturn]] void sendThenExit(int message) {
    constexpr char text[] = "a.asc: a result the helper disowns";
    char frame[1 + 8 + sizeof text - 1] = {2, sizeof text - 1};
    std::memcpy(frame + 9, text, sizeof text - 1);
    const bool sent = ::write(message, frame, sizeof frame) == static_cast<ssize_t>(sizeof frame);
    _exit(sent ? 3 : 4);
}

// Words without end on what the helper says.
[[noreturn]] void chatter(std::ostream& said) {
    for (;;) {
        said << "morvane-render: note: chatter\n";
        said.flush();
    }
}

void open(const std::string& path, std::ostream& said) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    said << "open " << path << ": " << (fd >= 0 ? "opened" : std::strerror(errno)) << "\n";
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace

void misbehaveShutIn(const std::string& test, std::ostream& said, int message) {
    if (test == "segv") {
        // As a fault ends a program without a sanitizer's handler.
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
    } else if (test == "allocate") {
        // Memory taken and touched until the limit is met.
        std::vector<std::unique_ptr<char[]>> hoard;
        for (;;) {
            const std::size_t chunk = std::size_t{64} << 20;
            hoard.emplace_back(new char[chunk]);
            std::memset(hoard.back().get(), 1, chunk);
        }
    } else if (test == "spin") {
        volatile std::uint64_t turns = 0;
        for (;;) {
            turns = turns + 1;
        }
    } else if (test == "hang" || test == "wait") {
        if (test == "wait") {
            said << "waiting " << getpid() << std::endl;
        }
        for (;;) {
            pause();
        }
    } else if (test == "flood") {
        flood(message);
    } else if (test == "exit") {
        sendThenExit(message);
    } else if (test == "chatter") {
        chatter(said);
    } else if (test == "interfaces") {
        said << "interfaces:";
        if (struct if_nameindex* names = if_nameindex()) {
            for (struct if_nameindex* n = names; n->if_name != nullptr; ++n) {
                said << " " << n->if_name;
            }
            if_freenameindex(names);
        }
        said << "\n";
    } else if (test.starts_with("open:")) {
        open(test.substr(5), said);
    }
}

}  // namespace morvane::readers

#else

namespace morvane::readers {

std::string rasterTestAsked() {
    return {};
}

void misbehaveBeforeShutIn(const std::string&, const std::string&) {}

void misbehaveShutIn(const std::string&, std::ostream&, int) {}

}  // namespace morvane::readers

#endif
