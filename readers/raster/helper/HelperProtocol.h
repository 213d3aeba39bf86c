#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "errors/Error.h"
#include "grid/HeightGrid.h"
#include "readers/InputFormat.h"
#include "readers/ReadSettings.h"

// What the raster reader's helper and the tool say to each other: the request on the helper's
// standard input, and its result in frames on its standard output.
namespace morvane::readers::helper {

// The environment marker that makes the program the helper; the usage never names it.
inline constexpr const char* childMarker = "MORVANE_RASTER_CHILD";

// The helper's descriptors: the request, the message, the input the parent checked, what it says.
inline constexpr int requestFd = 0;
inline constexpr int messageFd = 1;
inline constexpr int inputFd = 3;
inline constexpr int saidFd = 4;

// The status of a helper whose memory ran out.
inline constexpr int outOfMemory = 86;

// What the helper may say on standard error (a band's note, a progress line), at most.
inline constexpr std::size_t maxSaid = std::size_t{1} << 20;
// A failure's text, and the grid's facts with the names of the files read, at most.
inline constexpr std::uint64_t maxFailureBytes = std::uint64_t{1} << 16;
inline constexpr std::uint64_t maxGridFactsBytes = std::uint64_t{1} << 20;
inline constexpr std::uint64_t maxRequestBytes = std::uint64_t{1} << 16;

enum class Frame : std::uint8_t { Limit = 1, Failure = 2, Grid = 3, Heights = 4 };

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

bool writeAll(int fd, std::string_view bytes);
bool sendFrame(int fd, Frame type, std::string_view payload);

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

std::string encoded(const Request& request);
bool decoded(std::string_view bytes, Request& request);

// The most points the reader gives: the model's bound, and the limit asked for.
std::int64_t gridPointsFor(const ReadSettings& settings);

// The helper's result: its failure, or the grid's facts with the files read, then its heights.
bool sendResult(int fd, const Error& error, const grid::HeightGrid& grid,
                const std::vector<std::string>& files);

// The parent's side: what the helper sends, taken frame by frame, no size believed beyond what
// the settings allow.
class Reply {
public:
    Reply(const std::string& name, const ReadSettings& settings, grid::HeightGrid& grid)
        : name_(name), settings_(settings), grid_(grid), maxPoints_(gridPointsFor(settings)) {}

    // Takes the next bytes; false once they break the protocol (then nothing more is taken).
    bool take(const char* data, std::size_t size);

    // Where the heights still to come go, when they come next: they are read there straight, and
    // then taken with tookHeights.
    std::span<char> heightsRoom();
    void tookHeights(std::size_t size);

    bool complete() const { return done_ && !broken_; }
    bool broken() const { return broken_; }
    std::int64_t memoryLimit() const { return memoryLimit_; }
    Error result() const;

private:
    static constexpr std::size_t headerBytes = 1 + sizeof(std::uint64_t);

    void finishFullFrame();
    bool startFrame();
    bool endFrame();
    bool takeGrid(Reading& in);
    bool countsHold(const grid::HeightGrid& g) const;
    static bool lightHolds(const Point3& light);
    static bool groundHolds(const grid::GroundCells& ground);
    // The source's lowest and highest heights: finite, the lowest first.
    static bool rangeHolds(const grid::HeightGrid::SourceRange& range);
    static bool takeGround(Reading& in, grid::GroundCells& ground);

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

}  // namespace morvane::readers::helper
