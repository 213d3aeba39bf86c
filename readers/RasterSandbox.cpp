#include "readers/RasterSandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <fstream>
#include <new>
#include <ostream>
#include <span>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <vector>

#include "errors/Printable.h"
#include "readers/GdalLibrary.h"
#include "readers/InputReader.h"
#include "readers/RasterBudget.h"
#include "readers/RasterCompanions.h"
#include "readers/RasterEnvironment.h"
#include "readers/RasterReader.h"
#include "readers/RasterTestHooks.h"
#include "surface/Surface.h"

extern char** environ;

namespace morvane::readers {

namespace {

namespace fs = std::filesystem;

// The environment marker that makes the program the helper; the usage never names it.
constexpr const char* childMarker = "MORVANE_RASTER_CHILD";

// The helper's descriptors: the request, the message, the input the parent checked, what it says.
constexpr int requestFd = 0;
constexpr int messageFd = 1;
constexpr int inputFd = 3;
constexpr int saidFd = 4;

// The status of a helper whose memory ran out.
constexpr int outOfMemory = 86;

// What the helper may say on standard error (a band's note, a progress line), at most.
constexpr std::size_t maxSaid = std::size_t{1} << 20;
// A failure's text, and the grid's facts with the names of the files read, at most.
constexpr std::uint64_t maxFailureBytes = std::uint64_t{1} << 16;
constexpr std::uint64_t maxGridFactsBytes = std::uint64_t{1} << 20;
constexpr std::uint64_t maxRequestBytes = std::uint64_t{1} << 16;

// The helper's CPU time: a base for loading GDAL and opening the file, and a share per cell of
// the most cells its files can declare (see RasterBudget.h), far above what decoding them takes.
constexpr double baseCpuSeconds = 20;
constexpr double cpuSecondsPerCell = 40e-9;
// Its memory beyond what GDAL and its libraries take once loaded: the largest block decoded whole
// and its compressed bytes, GDAL's block cache, the strips of rows, and the reduced grid with the
// reduction's sums (a few times the grid's heights).
constexpr std::int64_t readingBytes = 2 * maxBlockBytes + (std::int64_t{64} << 20) + (std::int64_t{48} << 20);
constexpr std::int64_t gridCopies = 4;

enum class Frame : std::uint8_t { Limit = 1, Failure = 2, Grid = 3, Heights = 4 };

static_assert(std::is_trivially_copyable_v<grid::GroundCells> && std::is_trivially_copyable_v<Point3>);

// Plain values and sized strings, in one buffer.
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
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Reads back what Message wrote; false once the buffer runs short.
class Reading {
public:
    explicit Reading(std::string_view bytes) : bytes_(bytes) {}
    template <class T>
    bool take(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (sizeof value > bytes_.size() - at_) {
            return false;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    // A flag is one byte, 0 or 1: any other byte is no bool.
    bool take(bool& value) {
        std::uint8_t byte = 0;
        if (!take(byte) || byte > 1) {
            return false;
        }
        value = byte == 1;
        return true;
    }
    bool takeText(std::string& text) {
        std::uint64_t size = 0;
        if (!take(size) || size > bytes_.size() - at_) {
            return false;
        }
        text.assign(bytes_.substr(at_, static_cast<std::size_t>(size)));
        at_ += static_cast<std::size_t>(size);
        return true;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

bool writeAll(int fd, std::string_view bytes) {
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

bool sendFrame(int fd, Frame type, std::string_view payload) {
    Message header;
    header.put(type);
    header.put(static_cast<std::uint64_t>(payload.size()));
    return writeAll(fd, header.bytes()) && writeAll(fd, payload);
}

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

// What the parent asks the helper to do.
struct Request {
    std::string name;
    InputFormat asked = InputFormat::Automatic;
    std::optional<grid::GridLimit> maxGrid;
    std::optional<int> band;
    bool showProgress = false;
    bool unpack = false;
    bool wantNotes = false;
    bool wantCompanions = false;
    double cpuSeconds = 0;
    std::int64_t gridPoints = 0;  // the most points the grid may have
};

std::string encoded(const Request& request) {
    Message message;
    message.putText(request.name);
    message.put(request.asked);
    message.put(request.maxGrid.has_value());
    message.put(request.maxGrid.value_or(grid::GridLimit{}));
    message.put(request.band.has_value());
    message.put(request.band.value_or(0));
    message.put(request.showProgress);
    message.put(request.unpack);
    message.put(request.wantNotes);
    message.put(request.wantCompanions);
    message.put(request.cpuSeconds);
    message.put(request.gridPoints);
    return message.bytes();
}

bool decoded(std::string_view bytes, Request& request) {
    Reading in(bytes);
    bool hasLimit = false;
    bool hasBand = false;
    grid::GridLimit limit;
    int band = 0;
    if (!in.takeText(request.name) || !in.take(request.asked) || !in.take(hasLimit) || !in.take(limit) ||
        !in.take(hasBand) || !in.take(band) || !in.take(request.showProgress) || !in.take(request.unpack) ||
        !in.take(request.wantNotes) || !in.take(request.wantCompanions) || !in.take(request.cpuSeconds) ||
        !in.take(request.gridPoints)) {
        return false;
    }
    request.maxGrid = hasLimit ? std::optional(limit) : std::nullopt;
    request.band = hasBand ? std::optional(band) : std::nullopt;
    return in.atEnd();
}

// The most points the reader gives: the model's bound, and the limit asked for.
std::int64_t gridPointsFor(const ReadSettings& settings) {
    std::int64_t points = Surface::maxGridPoints;
    if (settings.maxGrid && settings.maxGrid->rows > 0 && settings.maxGrid->cols > 0) {
        points = std::min(points, settings.maxGrid->rows * settings.maxGrid->cols);
    }
    return points;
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

// ---------------------------------------------------------------------------------------------
// The parent's side: what the helper sends, taken frame by frame, no size believed beyond what
// the settings allow.

class Reply {
public:
    Reply(const std::string& name, const ReadSettings& settings, grid::HeightGrid& grid)
        : name_(name), settings_(settings), grid_(grid), maxPoints_(gridPointsFor(settings)) {}

    // Takes the next bytes; false once they break the protocol (then nothing more is taken).
    bool take(const char* data, std::size_t size) {
        while (size > 0 && !broken_) {
            if (done_) {
                broken_ = true;
            } else if (header_.size() < headerBytes) {
                const std::size_t n = std::min(size, headerBytes - header_.size());
                header_.append(data, n);
                data += n;
                size -= n;
                if (header_.size() == headerBytes) {
                    broken_ = !startFrame();
                }
            } else {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, length_ - got_));
                if (type_ == Frame::Heights) {
                    std::memcpy(reinterpret_cast<char*>(grid_.heights.data()) + got_, data, n);
                } else {
                    payload_.append(data, n);
                }
                got_ += n;
                data += n;
                size -= n;
            }
            finishFullFrame();
        }
        return !broken_;
    }

    // Where the heights still to come go, when they come next: they are read there straight, and
    // then taken with tookHeights.
    std::span<char> heightsRoom() {
        if (broken_ || done_ || header_.size() != headerBytes || type_ != Frame::Heights) {
            return {};
        }
        return {reinterpret_cast<char*>(grid_.heights.data()) + got_,
                static_cast<std::size_t>(length_ - got_)};
    }
    void tookHeights(std::size_t size) {
        got_ += size;
        finishFullFrame();
    }

    bool complete() const { return done_ && !broken_; }
    bool broken() const { return broken_; }
    std::int64_t memoryLimit() const { return memoryLimit_; }
    Error result() const {
        if (!failure_.empty()) {
            return Error(failure_);
        }
        return complete() ? Error{} : Error(name_ + ": the raster reader sent an incomplete result");
    }

private:
    static constexpr std::size_t headerBytes = 1 + sizeof(std::uint64_t);

    void finishFullFrame() {
        if (!broken_ && header_.size() == headerBytes && got_ == length_) {
            broken_ = !endFrame();
            header_.clear();
            payload_.clear();
            got_ = 0;
            length_ = 0;
        }
    }

    // The frames come in one order: the memory limit once, then a failure, or the grid's facts
    // and its heights; any other frame, or one again, breaks the protocol (so that a helper gone
    // wrong cannot keep the tool taking frames).
    bool startFrame() {
        Reading in(header_);
        in.take(type_);
        in.take(length_);
        switch (type_) {
            case Frame::Limit:
                return length_ == sizeof(std::int64_t) && !limitTaken_ && !gridTaken_;
            case Frame::Failure:
                return length_ <= maxFailureBytes && !gridTaken_;
            case Frame::Grid:
                return length_ <= maxGridFactsBytes && !gridTaken_;
            case Frame::Heights:
                if (!gridTaken_ ||
                    length_ != static_cast<std::uint64_t>(grid_.rows * grid_.cols) * sizeof(double)) {
                    return false;
                }
                grid_.heights.resize(static_cast<std::size_t>(grid_.rows * grid_.cols));
                return true;
        }
        return false;
    }

    bool endFrame() {
        Reading in(payload_);
        switch (type_) {
            case Frame::Limit:
                limitTaken_ = true;
                return in.take(memoryLimit_);
            case Frame::Failure:
                done_ = true;
                failure_ = payload_.empty() ? name_ + ": the raster reader failed" : payload_;
                return true;
            case Frame::Grid:
                gridTaken_ = true;
                return takeGrid(in);
            case Frame::Heights:
                done_ = true;
                // A void is NaN; the reader gives no infinite height.
                return std::none_of(grid_.heights.begin(), grid_.heights.end(),
                                    [](double h) { return std::isinf(h); });
        }
        return false;
    }

    bool takeGrid(Reading& in) {
        grid::HeightGrid& g = grid_;
        bool hasLight = false;
        bool hasGround = false;
        bool hasRange = false;
        Point3 light;
        grid::GroundCells ground;
        grid::HeightGrid::SourceRange range;
        std::uint64_t count = 0;
        if (!in.take(g.rows) || !in.take(g.cols) || !in.take(g.sourceRows) || !in.take(g.sourceCols) ||
            !in.take(g.rowFactor) || !in.take(g.colFactor) || !in.take(hasLight) || !in.take(light) ||
            !in.take(hasGround) || !takeGround(in, ground) || !in.take(hasRange) || !in.take(range) ||
            !in.take(count)) {
            return false;
        }
        if (!countsHold(g) || (hasLight && !lightHolds(light)) || (hasGround && !groundHolds(ground)) ||
            (hasRange && !rangeHolds(range))) {
            return false;
        }
        std::vector<std::string> files;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!in.takeText(files.emplace_back())) {
                return false;
            }
        }
        g.light = hasLight ? std::optional(light) : std::nullopt;
        g.ground = hasGround ? std::optional(ground) : std::nullopt;
        g.sourceRange = hasRange ? std::optional(range) : std::nullopt;
        if (settings_.companions != nullptr) {
            *settings_.companions = std::move(files);
        }
        return in.atEnd();
    }

    // The counts within the model's and the settings' bounds, each on its own before any product
    // of two is taken (two counts each below 2^63 can still multiply past it).
    bool countsHold(const grid::HeightGrid& g) const {
        const auto within = [](std::int64_t v, std::int64_t low, std::int64_t high) {
            return v >= low && v <= high;
        };
        std::int64_t sourceCells = 0;
        if (!within(g.rows, 1, maxPoints_) || !within(g.cols, 1, maxPoints_) ||
            !within(g.sourceRows, g.rows, maxRasterCells) || !within(g.sourceCols, g.cols, maxRasterCells) ||
            __builtin_mul_overflow(g.sourceRows, g.sourceCols, &sourceCells)) {
            return false;
        }
        if (g.rows > maxPoints_ / g.cols || sourceCells > maxRasterCells ||
            !within(g.rowFactor, 1, g.sourceRows) || !within(g.colFactor, 1, g.sourceCols)) {
            return false;
        }
        return !settings_.maxGrid || (g.rows <= settings_.maxGrid->rows && g.cols <= settings_.maxGrid->cols);
    }

    static bool lightHolds(const Point3& light) {
        return std::isfinite(light.x) && std::isfinite(light.y) && std::isfinite(light.z);
    }

    // The source's lowest and highest heights: finite, the lowest first.
    static bool rangeHolds(const grid::HeightGrid::SourceRange& range) {
        return std::isfinite(range.lowest) && std::isfinite(range.highest) && range.lowest <= range.highest;
    }

    // Units the program knows (the sizes are the reader's own, as in this process).
    static bool groundHolds(const grid::GroundCells& ground) {
        using Units = grid::GroundCells::Units;
        return ground.units == Units::Unknown || ground.units == Units::Metres ||
               ground.units == Units::Degrees;
    }

    // The ground's bytes, its flag checked to be a bool before it is taken as one.
    static bool takeGround(Reading& in, grid::GroundCells& ground) {
        unsigned char bytes[sizeof(grid::GroundCells)];
        if (!in.take(bytes) || bytes[offsetof(grid::GroundCells, heightsInMetres)] > 1) {
            return false;
        }
        std::memcpy(&ground, bytes, sizeof ground);
        return true;
    }

    const std::string& name_;
    const ReadSettings& settings_;
    grid::HeightGrid& grid_;
    std::int64_t maxPoints_;
    std::string header_;
    std::string payload_;
    Frame type_ = Frame::Limit;
    std::uint64_t length_ = 0;
    std::uint64_t got_ = 0;
    bool limitTaken_ = false;
    bool gridTaken_ = false;
    bool done_ = false;
    bool broken_ = false;
    std::int64_t memoryLimit_ = 0;
    std::string failure_;
};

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
        struct sigaction action {};
        action.sa_handler = endChildThenHandle;
        sigemptyset(&action.sa_mask);
        for (const int signal : forwardedSignals) {
            sigaddset(&action.sa_mask, signal);
        }
        for (std::size_t i = 0; i < std::size(forwardedSignals); ++i) {
            struct sigaction previous {};
            installed_[i] =
                sigaction(forwardedSignals[i], nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN;
            if (installed_[i]) {
                previousActions[i] = previous;
                sigaction(forwardedSignals[i], &action, nullptr);
            }
        }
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
    int fd_;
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

// ---------------------------------------------------------------------------------------------
// The helper's side.

bool sendResult(int fd, const Error& error, const grid::HeightGrid& grid,
                const std::vector<std::string>& files) {
    if (error) {
        const std::string& text = error.message();
        return sendFrame(fd, Frame::Failure, std::string_view(text).substr(0, maxFailureBytes));
    }
    Message facts;
    facts.put(grid.rows);
    facts.put(grid.cols);
    facts.put(grid.sourceRows);
    facts.put(grid.sourceCols);
    facts.put(grid.rowFactor);
    facts.put(grid.colFactor);
    facts.put(grid.light.has_value());
    facts.put(grid.light.value_or(Point3{}));
    facts.put(grid.ground.has_value());
    facts.put(grid.ground.value_or(grid::GroundCells{}));
    facts.put(grid.sourceRange.has_value());
    facts.put(grid.sourceRange.value_or(grid::HeightGrid::SourceRange{}));
    facts.put(static_cast<std::uint64_t>(files.size()));
    for (const std::string& file : files) {
        facts.putText(file);
    }
    // The heights go straight from the grid, without a copy.
    const std::string_view heights(reinterpret_cast<const char*>(grid.heights.data()),
                                   grid.heights.size() * sizeof(double));
    return sendFrame(fd, Frame::Grid, facts.bytes()) && sendFrame(fd, Frame::Heights, heights);
}

bool sameInode(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Landlock's structures, as the kernel takes them (the system's headers may be older than it).
struct LandlockRulesetAttr {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;
    std::uint64_t scoped;
};
struct LandlockPathBeneathAttr {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
} __attribute__((packed));

constexpr std::uint64_t fsReadFile = 1ULL << 2;
constexpr std::uint64_t fsReadDir = 1ULL << 3;
constexpr int ruleTypePathBeneath = 1;

// The file system rights the kernel's Landlock knows, by its version.
std::uint64_t handledAccess(long abi) {
    std::uint64_t rights = (1ULL << 13) - 1;  // execute to make a symbolic link
    if (abi >= 2) {
        rights |= 1ULL << 13;  // refer
    }
    if (abi >= 3) {
        rights |= 1ULL << 14;  // truncate
    }
    if (abi >= 5) {
        rights |= 1ULL << 15;  // ioctl on devices
    }
    return rights;
}

struct Confinement {
    bool files = false;    // Landlock keeps it to the input, its companions and the data folders
    bool network = false;  // in a network namespace of its own, which has only a loopback
    bool tcp = false;      // Landlock's network rules deny it TCP, at least
};

bool addRule(int ruleset, int fd, std::uint64_t access) {
    const LandlockPathBeneathAttr rule{access, fd};
    return syscall(SYS_landlock_add_rule, ruleset, ruleTypePathBeneath, &rule, 0) == 0;
}

bool addPathRule(int ruleset, const std::string& path, std::uint64_t access) {
    const Descriptor fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    return fd.get() >= 0 && addRule(ruleset, fd.get(), access);
}

// Shuts the process in with Landlock: reading the input (the very file the parent checked, held
// open as inputFd), its companions (each as it was checked, held open) and the data folders,
// listing the input's folder, nothing else; no TCP, no signals to processes outside. False when
// the kernel has no Landlock.
bool restrictFiles(const RasterCompanions& companions, bool& tcpDenied) {
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U /* version */);
    if (abi < 1) {
        return false;
    }
    LandlockRulesetAttr attributes{handledAccess(abi), abi >= 4 ? 3ULL : 0ULL, abi >= 6 ? 3ULL : 0ULL};
    const std::size_t size = abi >= 6   ? sizeof attributes
                             : abi >= 4 ? offsetof(LandlockRulesetAttr, scoped)
                                        : offsetof(LandlockRulesetAttr, handledAccessNet);
    const Descriptor ruleset(static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, size, 0U)));
    if (ruleset.get() < 0) {
        return false;
    }
    bool added = addRule(ruleset.get(), inputFd, fsReadFile) &&
                 (companions.folder() < 0 || addRule(ruleset.get(), companions.folder(), fsReadDir));
    for (const Companion& companion : companions.files()) {
        addRule(ruleset.get(), companion.fd, fsReadFile);
    }
    for (const std::string& data : rasterDataFolders()) {
        addPathRule(ruleset.get(), data, fsReadFile | fsReadDir);
    }
    if (!added || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_landlock_restrict_self, ruleset.get(), 0U) != 0) {
        return false;
    }
    tcpDenied = abi >= 4;
    return true;
}

// The process's address space now, from /proc (read before the files are shut away).
std::int64_t addressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmSize:")) {
            return std::atoll(line.c_str() + 7) * 1024;
        }
    }
    return 0;
}

void setLimit(int resource, rlim_t soft, rlim_t hard) {
    const struct rlimit limit { soft, hard };
    setrlimit(resource, &limit);
}

// Limits of CPU time, memory, files written (none) and cores (none: nothing is left beside the input).
std::int64_t limitResources(const Request& request) {
    const auto cpu = static_cast<rlim_t>(request.cpuSeconds + 0.999);
    setLimit(RLIMIT_CPU, cpu, cpu + 2);
    setLimit(RLIMIT_FSIZE, 0, 0);
    setLimit(RLIMIT_CORE, 0, 0);
    const std::int64_t memory =
        addressSpaceBytes() + readingBytes + gridCopies * request.gridPoints * std::int64_t{sizeof(double)};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of address space for their shadow memory: no limit of the
    // address space holds beside it.
#else
    setLimit(RLIMIT_AS, static_cast<rlim_t>(memory), static_cast<rlim_t>(memory));
#endif
    return memory;
}

}  // namespace

void readAndSend(const std::string& name, InputFormat asked, const ReadSettings& settings, int result,
                 int checked) {
    std::vector<std::string> files;
    ReadSettings own = settings;
    own.companions = settings.companions != nullptr ? &files : nullptr;
    own.rasterInChild = false;
    grid::HeightGrid grid;
    InputFile input;
    // The name must still stand for the file the parent checked, before and after it is opened.
    Error error = checked >= 0 ? checkSameFile(name, checked) : Error{};
    if (!error) {
        error = input.open(name);
    }
    if (!error && checked >= 0) {
        error = sameInode(fileno(input.get()), checked) ? Error{} : checkSameFile(name, checked);
    }
    if (!error) {
        error = readRasterInput(input, asked, own, grid);
    }
    if (own.err != nullptr) {
        own.err->flush();
    }
    sendResult(result, error, grid, files);
}

Error takeMessage(const std::string& bytes, const std::string& name, const ReadSettings& settings,
                  grid::HeightGrid& grid) {
    grid = grid::HeightGrid{};
    Reply reply(name, settings, grid);
    if (!reply.take(bytes.data(), bytes.size())) {
        return Error(name + ": the raster reader sent a malformed result");
    }
    return reply.result();
}

bool isRasterChild() {
    return std::getenv(childMarker) != nullptr;
}

void runRasterChild() {
    unsetenv(childMarker);
    // The helper never outlives the parent.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::set_new_handler([] { _exit(outOfMemory); });
    std::string bytes(maxRequestBytes, '\0');
    std::size_t size = 0;
    for (ssize_t n = 1; n > 0 && size < bytes.size();) {
        n = ::read(requestFd, bytes.data() + size, bytes.size() - size);
        size += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    bytes.resize(size);
    Request request;
    if (!decoded(bytes, request)) {
        _exit(2);
    }
    // Nothing of the parent's is kept but the pipes and the input.
    syscall(SYS_close_range, saidFd + 1, ~0U, 0U);
    const std::string test = rasterTestAsked();
    misbehaveBeforeShutIn(test, request.name);
    // The companions are opened and checked once, and only those descriptors are let through.
    RasterCompanions beside;
    const Error unfit = beside.open(request.name, inputFd);
    Confinement confinement;
    confinement.network = unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
    // GDAL and its drivers are loaded, and their plug-ins found, before the files are shut away.
    const bool gdalLoaded = !loadGdal();
    if (gdalLoaded) {
        gdal().CPLSetErrorHandler(gdal().CPLQuietErrorHandler);
        gdal().GDALAllRegister();
    }
    const std::int64_t memory = limitResources(request);
    confinement.files = restrictFiles(beside, confinement.tcp);
    __gnu_cxx::stdio_filebuf<char> saidBuffer(saidFd, std::ios::out);
    std::ostream said(&saidBuffer);
    // Said once, as what the reading of this input may reach that it should not.
    if (!confinement.files) {
        said << "morvane-render: note: the raster reader may open any file: this kernel has no Landlock\n";
    }
    if (!confinement.network) {
        said << "morvane-render: note: the raster reader keeps "
             << (confinement.tcp ? "the network but TCP" : "the network")
             << ": this system allows it no network namespace\n";
    }
    said.flush();
    Message limit;
    limit.put(memory);
    sendFrame(messageFd, Frame::Limit, limit.bytes());
    misbehaveShutIn(test, said, messageFd);
    std::ostringstream unwanted;
    std::vector<std::string> companions;
    const ReadSettings settings{request.maxGrid,
                                request.band,
                                request.wantNotes ? &said : &unwanted,
                                request.showProgress,
                                request.wantCompanions ? &companions : nullptr,
                                request.unpack,
                                false,
                                nullptr,
                                true};
    if (unfit) {
        sendResult(messageFd, unfit, grid::HeightGrid{}, {});
    } else {
        readAndSend(request.name, request.asked, settings, messageFd, inputFd);
    }
    said.flush();
    _exit(0);
}

Error readRasterInChild(InputFile& input, InputFormat asked, const ReadSettings& settings,
                        grid::HeightGrid& grid) {
    grid = grid::HeightGrid{};
    const std::string& name = input.name();
    if (input.get() == nullptr) {
        return Error("cannot read '" + name + "': it is not open");
    }
    const std::string test = rasterTestAsked();
    Request request;
    // A descriptor's name (/dev/fd/N, /dev/stdin) is read as the helper's copy of that descriptor.
    request.name = namesDescriptor(name) ? "/proc/self/fd/" + std::to_string(inputFd) : name;
    request.asked = asked;
    request.maxGrid = settings.maxGrid;
    request.band = settings.band;
    request.showProgress = settings.showProgress;
    request.unpack = settings.unpack;
    request.wantNotes = settings.err != nullptr;
    request.wantCompanions = settings.companions != nullptr;
    request.cpuSeconds = test == "spin" ? 1 : cpuSecondsFor(input);
    request.gridPoints = gridPointsFor(settings);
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
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration<double>(wallSeconds);
    std::vector<char> buffer(std::size_t{1} << 20);
    std::size_t saidBytes = 0;
    bool timedOut = false;
    bool saidTooMuch = false;
    bool messageOpen = true;
    bool saidOpen = true;
    while ((messageOpen || saidOpen) && !reply.broken()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        struct pollfd fds[2] = {{messageOpen ? messageRead.get() : -1, POLLIN, 0},
                                {saidOpen ? saidRead.get() : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            const std::span<char> room = reply.heightsRoom();
            const ssize_t n = room.empty() ? ::read(messageRead.get(), buffer.data(), buffer.size())
                                           : ::read(messageRead.get(), room.data(), room.size());
            if (n > 0 && !room.empty()) {
                reply.tookHeights(static_cast<std::size_t>(n));
            } else if (n > 0) {
                reply.take(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                messageOpen = false;
            }
        }
        if (fds[1].revents != 0) {
            const ssize_t n = ::read(saidRead.get(), buffer.data(), buffer.size());
            if (n > 0) {
                const std::size_t shown = std::min(static_cast<std::size_t>(n), maxSaid - saidBytes);
                if (settings.err != nullptr && shown > 0) {
                    settings.err->write(buffer.data(), static_cast<std::streamsize>(shown));
                    settings.err->flush();
                }
                saidBytes += shown;
                // More than a reading ever says: a helper gone wrong, stopped at once.
                if (shown < static_cast<std::size_t>(n)) {
                    if (settings.err != nullptr && (shown == 0 || buffer[shown - 1] != '\n')) {
                        *settings.err << '\n';
                    }
                    saidTooMuch = true;
                    break;
                }
            } else if (n == 0 || errno != EINTR) {
                saidOpen = false;
            }
        }
    }
    if (timedOut || saidTooMuch || reply.broken() || messageOpen || saidOpen) {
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
                 (saidTooMuch ? "the reader said more than " + shownBytes(maxSaid) + " on standard error"
                              : endOf(status, usage, request.cpuSeconds, reply.memoryLimit(), timedOut,
                                      wallSeconds, reply.broken())));
}

}  // namespace morvane::readers
