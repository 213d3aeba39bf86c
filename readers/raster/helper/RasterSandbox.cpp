#include "readers/raster/helper/RasterSandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <span>
#include <sstream>
#include <string_view>
#include <vector>

#include "errors/Printable.h"
#include "readers/SignalHandlers.h"
#include "readers/raster/RasterBudget.h"
#include "readers/raster/RasterCompanions.h"
#include "readers/raster/RasterReader.h"
#include "readers/raster/helper/Descriptor.h"
#include "readers/raster/helper/HelperProtocol.h"
#include "readers/raster/helper/RasterEnvironment.h"
#include "readers/raster/helper/RasterTestHooks.h"

extern char** environ;

namespace morvane::readers {

using namespace helper;

namespace {

// The helper's CPU time: a base for loading GDAL and opening the file, and a share per cell of
// the most cells its files can declare (see RasterBudget.h), far above what decoding them takes.
constexpr double baseCpuSeconds = 20;
constexpr double cpuSecondsPerCell = 40e-9;

std::string shownBytes(std::int64_t bytes) {
    std::ostringstream text;
    text.precision(2);
    if (bytes >= std::int64_t{1} << 30) {
        text << static_cast<double>(bytes) / static_cast<double>(std::int64_t{1} << 30) << " GB";
    } else {
        text << (bytes >> 20) << " MB";
    }
    return text.str();
}

// The helper's CPU time, from the most cells the input and its companions can declare.
double cpuSecondsFor(const InputFile& input) {
    std::int64_t bytes = input.size();
    RasterCompanions companions;
    // Those of a file that checks out; a refused one is refused by the helper, before it reads.
    if (!namesDescriptor(input.name()) && !companions.open(input.name())) {
        for (const Companion& companion : companions.files()) {
            bytes += std::min(companion.size, std::int64_t{1} << 50);
        }
    }
    const std::int64_t cells =
        std::min(maxRasterCells, std::max(ratioFreeBytes, maxCompressionRatio * bytes));
    return baseCpuSeconds + cpuSecondsPerCell * static_cast<double>(cells);
}

// The helper running, for the signal handlers: its process group is ended before the signal
// takes its course.
std::atomic<pid_t> runningChild{0};
constexpr int forwardedSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previousActions[std::size(forwardedSignals)];

extern "C" void endChildThenHandle(int signal) {
    if (const pid_t child = runningChild.load(); child > 0) {
        kill(-child, SIGKILL);
    }
    for (std::size_t i = 0; i < std::size(forwardedSignals); ++i) {
        if (forwardedSignals[i] != signal) {
            continue;
        }
        const struct sigaction& previous = previousActions[i];
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
            previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal);
        }
        // The default action: taken once this handler returns.
        sigaction(signal, &previous, nullptr);
        raise(signal);
    }
}

// Forwards the signals while it lives.
class SignalForwarding {
public:
    explicit SignalForwarding(pid_t child) {
        runningChild.store(child);
        installSignalHandler(endChildThenHandle, forwardedSignals, previousActions, installed_);
    }
    ~SignalForwarding() {
        for (std::size_t i = 0; i < std::size(forwardedSignals); ++i) {
            if (installed_[i]) {
                sigaction(forwardedSignals[i], &previousActions[i], nullptr);
            }
        }
        runningChild.store(0);
    }
    SignalForwarding(const SignalForwarding&) = delete;
    SignalForwarding& operator=(const SignalForwarding&) = delete;

private:
    bool installed_[std::size(forwardedSignals)] = {};
};

Error startFailure(const std::string& name, const char* what) {
    return Error("reading '" + name + "' failed: cannot start the raster reader (" + what + ": " +
                 std::strerror(errno) + ")");
}

// Starts the helper with the request already waiting in its pipe; -1 when it cannot be started.
pid_t startChild(int request, int message, int input, int said, std::vector<std::string> variables) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, request, requestFd);
    posix_spawn_file_actions_adddup2(&actions, message, messageFd);
    posix_spawn_file_actions_adddup2(&actions, input, inputFd);
    posix_spawn_file_actions_adddup2(&actions, said, saidFd);
    // What it says goes through `said`; its standard error, which may be a file, takes nothing.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Its own process group, ended whole; no signal blocked or handled as the parent has it.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXCPU, SIGXFSZ}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> environment;
    for (std::string& variable : variables) {
        if (!variable.starts_with(std::string(childMarker) + "=")) {
            environment.push_back(std::move(variable));
        }
    }
    environment.push_back(std::string(childMarker) + "=1");
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    char program[] = "morvane-render";
    char* argv[] = {program, nullptr};
    pid_t child = -1;
    const int failed = posix_spawn(&child, "/proc/self/exe", &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        errno = failed;
        return -1;
    }
    return child;
}

// The helper's environment, what the tool says of it said first.
std::vector<std::string> helperVariables(const ReadSettings& settings) {
    HelperEnvironment environment = helperEnvironment(environ);
    if (settings.err != nullptr) {
        for (const std::string& note : environment.notes) {
            *settings.err << "morvane-render: note: " << printable(note) << "\n";
        }
        settings.err->flush();
    }
    return std::move(environment.variables);
}

// How the helper ended, when it sent no complete result.
std::string endOf(int status, const struct rusage& usage, double cpuSeconds, std::int64_t memoryLimit,
                  bool timedOut, double wallSeconds, bool broken) {
    std::ostringstream text;
    text.precision(3);
    const double used = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (broken) {
        text << "the reader sent a malformed result";
    } else if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || used >= cpuSeconds)) {
        text << "the reader ran out of its " << cpuSeconds << " s CPU time limit";
    } else if (timedOut) {
        text << "the reader did not finish within " << wallSeconds
             << " s (it waits on something that never comes)";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == outOfMemory) {
        text << "the reader ran out of its " << (memoryLimit > 0 ? shownBytes(memoryLimit) + " " : "")
             << "memory limit";
    } else if (WIFSIGNALED(status)) {
        const char* abbreviation = sigabbrev_np(WTERMSIG(status));
        const char* description = sigdescr_np(WTERMSIG(status));
        text << "the reader crashed (signal "
             << (abbreviation != nullptr ? "SIG" + std::string(abbreviation)
                                         : std::to_string(WTERMSIG(status)))
             << (description != nullptr ? ", " + std::string(description) : "") << ")";
    } else {
        text << "the reader ended without a result (exit status " << WEXITSTATUS(status) << ")";
    }
    return text.str();
}

// The seconds the helper may take on the clock: its CPU time twice over and a margin, so that
// only a helper that waits on something (a FIFO swapped in) meets it.
double wallSecondsFor(double cpuSeconds) {
    return 2 * cpuSeconds + 10;
}

// What the helper is asked: what the settings ask, under the limits the input gives.
Request requestFor(const InputFile& input, InputFormat asked, const ReadSettings& settings,
                   const std::string& test) {
    Request request;
    const std::string& name = input.name();
    // A descriptor's name (/dev/fd/N, /dev/stdin) is read as the helper's copy of that descriptor.
    request.name = namesDescriptor(name) ? "/proc/self/fd/" + std::to_string(inputFd) : name;
    request.asked = asked;
    request.maxGrid = settings.maxGrid;
    request.band = settings.band;
    request.showProgress = static_cast<bool>(settings.progress);
    request.unpack = settings.unpack;
    request.wantNotes = settings.err != nullptr;
    request.wantCompanions = settings.companions != nullptr;
    request.cpuSeconds = test == "spin" ? 1 : cpuSecondsFor(input);
    request.gridPoints = gridPointsFor(settings);
    return request;
}

// How taking the helper's pipes ended.
struct Collected {
    bool timedOut = false;
    bool saidTooMuch = false;
    bool messageOpen = true;
    bool saidOpen = true;
};

// Passes on `n` bytes the helper said, while all it said stays within maxSaid; false once it
// says more.
bool passOn(const char* data, std::size_t n, std::size_t& saidBytes, std::ostream* err) {
    const std::size_t shown = std::min(n, maxSaid - saidBytes);
    if (err != nullptr && shown > 0) {
        err->write(data, static_cast<std::streamsize>(shown));
        err->flush();
    }
    saidBytes += shown;
    if (shown == n) {
        return true;
    }
    if (err != nullptr && (shown == 0 || data[shown - 1] != '\n')) {
        *err << '\n';
    }
    return false;
}

// Takes the helper's result from `message` and passes on what it says on `said`, until both
// end, the result breaks the protocol, it says too much or the clock runs out.
Collected collect(int message, int said, Reply& reply, std::ostream* err, double wallSeconds) {
    Collected collected;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    std::vector<char> buffer(std::size_t{1} << 20);
    std::size_t saidBytes = 0;
    while ((collected.messageOpen || collected.saidOpen) && !reply.broken()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            collected.timedOut = true;
            break;
        }
        struct pollfd fds[2] = {{collected.messageOpen ? message : -1, POLLIN, 0},
                                {collected.saidOpen ? said : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            const std::span<char> room = reply.heightsRoom();
            const ssize_t n = room.empty() ? ::read(message, buffer.data(), buffer.size())
                                           : ::read(message, room.data(), room.size());
            if (n > 0 && !room.empty()) {
                reply.tookHeights(static_cast<std::size_t>(n));
            } else if (n > 0) {
                reply.take(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                collected.messageOpen = false;
            }
        }
        if (fds[1].revents != 0) {
            const ssize_t n = ::read(said, buffer.data(), buffer.size());
            if (n > 0 && !passOn(buffer.data(), static_cast<std::size_t>(n), saidBytes, err)) {
                // More than a reading ever says: a helper gone wrong, stopped at once.
                collected.saidTooMuch = true;
                break;
            }
            if (n == 0 || (n < 0 && errno != EINTR)) {
                collected.saidOpen = false;
            }
        }
    }
    return collected;
}

}  // namespace

Error takeMessage(const std::string& bytes, const std::string& name, const ReadSettings& settings,
                  grid::HeightGrid& grid) {
    grid = grid::HeightGrid{};
    Reply reply(name, settings, grid);
    if (!reply.take(bytes.data(), bytes.size())) {
        return Error(name + ": the raster reader sent a malformed result");
    }
    return reply.result();
}

Error readRasterInChild(InputFile& input, InputFormat asked, const ReadSettings& settings,
                        grid::HeightGrid& grid) {
    grid = grid::HeightGrid{};
    const std::string& name = input.name();
    if (input.get() == nullptr) {
        return Error("cannot read '" + name + "': it is not open");
    }
    const std::string test = rasterTestAsked();
    const Request request = requestFor(input, asked, settings, test);
    const double wallSeconds = test == "hang" ? 1 : wallSecondsFor(request.cpuSeconds);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return startFailure(name, "pipe");
    }
    Descriptor requestRead(ends[0]);
    Descriptor requestWrite(ends[1]);
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return startFailure(name, "pipe");
    }
    Descriptor messageRead(ends[0]);
    Descriptor messageWrite(ends[1]);
    // The heights pass in fewer, larger writes (a pipe holds 64 KB by default); a pipe left at
    // its default size passes them too.
    fcntl(messageWrite.get(), F_SETPIPE_SZ, 1 << 20);
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return startFailure(name, "pipe");
    }
    Descriptor saidRead(ends[0]);
    Descriptor saidWrite(ends[1]);
    // Above the helper's own numbers, so that none is moved onto another before it is moved itself.
    const Descriptor inputCopy(fcntl(fileno(input.get()), F_DUPFD_CLOEXEC, 16));
    // The request waits in its pipe (far smaller than a pipe holds): written before the helper
    // exists, no write can meet a helper that has already ended.
    if (inputCopy.get() < 0 || !writeAll(requestWrite.get(), encoded(request))) {
        return startFailure(name, "pipe");
    }
    requestWrite.reset();
    const pid_t child = startChild(requestRead.get(), messageWrite.get(), inputCopy.get(), saidWrite.get(),
                                   helperVariables(settings));
    if (child < 0) {
        return startFailure(name, "spawn");
    }
    SignalForwarding forwarding(child);
    requestRead.reset();
    messageWrite.reset();
    saidWrite.reset();

    Reply reply(name, settings, grid);
    const Collected collected = collect(messageRead.get(), saidRead.get(), reply, settings.err, wallSeconds);
    if (collected.timedOut || collected.saidTooMuch || reply.broken() || collected.messageOpen ||
        collected.saidOpen) {
        kill(-child, SIGKILL);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (reply.complete() && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return givenName(reply.result(), request.name, name, settings.companions);
    }
    grid = grid::HeightGrid{};
    if (settings.companions != nullptr) {
        settings.companions->clear();
    }
    return Error("reading '" + name + "' stopped: " +
                 (collected.saidTooMuch
                      ? "the reader said more than " + shownBytes(maxSaid) + " on standard error"
                      : endOf(status, usage, request.cpuSeconds, reply.memoryLimit(), collected.timedOut,
                              wallSeconds, reply.broken())));
}

}  // namespace morvane::readers
