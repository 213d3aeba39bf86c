/*
 * Turns requests and raster results into bytes for a pipe and back again. Each frame is a one-byte
 * type and a 64-bit length, then that many bytes, and sendResult splits a grid into a facts frame
 * and a heights frame. On the receiving side Reply is a state machine: bytes fill a header,
 * startFrame judges it before any payload is kept, and endFrame acts on the full payload. The
 * facts must pass their checks first, because they size the buffer the heights are written into.
 * Once broken_ is set, it stays set.
 */
#include "readers/raster/helper/HelperProtocol.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "memory/FreshPages.h"
#include "parallel/Workers.h"
#include "readers/raster/RasterReader.h"
#include "surface/Surface.h"

namespace morvane::readers::helper {

// Both types cross the pipe as raw memory, so they must be copyable byte for byte.
static_assert(std::is_trivially_copyable_v<grid::GroundCells> && std::is_trivially_copyable_v<Point3>);

// A pipe may accept only part of a write, so the loop goes on from `done` until all is out. An
// interrupted call is retried; any other error, or a write of nothing, ends it with false. Empty
// input succeeds without a write.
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
    // The header is 1 + 8 = 9 bytes, the same as Reply's headerBytes. An empty payload still sends
    // its header.
    Message header;
    header.put(type);
    header.put(static_cast<std::uint64_t>(payload.size()));
    return writeAll(fd, header.bytes()) && writeAll(fd, payload);
}

// The order of the fields is the format: decoded takes them in the same order, so the two change
// together. An optional is always written as a flag and a value, with a default standing in when
// it is absent, so only the name varies in length.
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
    // On false the request may be partly filled, so a caller must not use it then.
    if (!in.takeText(request.name) || !in.take(request.asked) || !in.take(hasLimit) || !in.take(limit) ||
        !in.take(hasBand) || !in.take(band) || !in.take(request.showProgress) || !in.take(request.unpack) ||
        !in.take(request.wantNotes) || !in.take(request.wantCompanions) || !in.take(request.cpuSeconds) ||
        !in.take(request.gridPoints)) {
        return false;
    }
    request.maxGrid = hasLimit ? std::optional(limit) : std::nullopt;
    request.band = hasBand ? std::optional(band) : std::nullopt;
    // Bytes left over mean that the two sides disagree on the layout, so they fail the request
    // too.
    return in.atEnd();
}

std::int64_t gridPointsFor(const ReadSettings& settings) {
    std::int64_t points = Surface::maxGridPoints;
    // A limit with a zero or negative side does not lower the bound. A limit of 1000 by 2000
    // lowers it to 2,000,000 points when the model's own bound is higher.
    if (settings.maxGrid && settings.maxGrid->rows > 0 && settings.maxGrid->cols > 0) {
        points = std::min(points, settings.maxGrid->rows * settings.maxGrid->cols);
    }
    return points;
}

bool sendResult(int fd, const Error& error, const grid::HeightGrid& grid,
                const std::vector<std::string>& files) {
    if (error) {
        const std::string& text = error.message();
        // The text is cut to the length startFrame accepts; a longer one would be refused as
        // malformed and its message lost.
        return sendFrame(fd, Frame::Failure, std::string_view(text).substr(0, maxFailureBytes));
    }
    // takeGrid reads these facts back in exactly this order, with the same flag and value pairs
    // for the optionals.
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

namespace {

bool anyInfinite(const grid::HeightGrid::Heights& heights) {
    // Atomic because the pieces may run at the same time. They only ever store true, so their
    // order does not matter. NaN is not infinite, so voids pass.
    std::atomic<bool> found = false;
    Workers::shared().forRange(static_cast<std::int64_t>(heights.size()), Workers::elementsPerPiece * 8,
                               [&](std::int64_t begin, std::int64_t end) {
                                   if (std::any_of(heights.begin() + begin, heights.begin() + end,
                                                   [](double h) { return std::isinf(h); })) {
                                       found = true;
                                   }
                               });
    return found;
}

}  // namespace

// Takes the next bytes; false once they break the protocol (then nothing more is taken).
bool Reply::take(const char* data, std::size_t size) {
    // One call may bring part of a frame or several. With 20 bytes at the start of a Limit frame,
    // 9 fill the header, 8 the payload, and the last 3 begin the next header.
    while (size > 0 && !broken_) {
        // Nothing may follow a failure or the heights, so even one more byte breaks the reply.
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
            // The smaller value is picked in 64 bits before it is narrowed, so the copy never
            // passes the frame's end or the bytes at hand.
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
        // Run after the header as well as after payload bytes, so that a frame of length zero ends
        // without waiting for more data.
        finishFullFrame();
    }
    return !broken_;
}

// Where the heights still to come go, when they come next: they are read there straight, and
// then taken with tookHeights.
std::span<char> Reply::heightsRoom() {
    // type_ keeps its last value between frames, so it counts only while a whole header is held.
    // An empty span tells the caller to read into its own buffer and use take.
    if (broken_ || done_ || header_.size() != headerBytes || type_ != Frame::Heights) {
        return {};
    }
    return {reinterpret_cast<char*>(grid_.heights.data()) + got_, static_cast<std::size_t>(length_ - got_)};
}

// `size` must not exceed the room last given: the frame ends only when got_ equals length_
// exactly.
void Reply::tookHeights(std::size_t size) {
    got_ += size;
    finishFullFrame();
}

Error Reply::result() const {
    // A failure the helper reported comes before the check for completeness, since a failure frame
    // also completes the reply.
    if (!failure_.empty()) {
        return Error(failure_);
    }
    return complete() ? Error{} : Error(name_ + ": the raster reader sent an incomplete result");
}

void Reply::finishFullFrame() {
    if (!broken_ && header_.size() == headerBytes && got_ == length_) {
        // endFrame reads payload_ and type_, so it runs before the state is cleared for the next
        // header.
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
bool Reply::startFrame() {
    Reading in(header_);
    // The header is full here, so neither take can fail. The type may be any byte; one that
    // matches no case falls through to the last return.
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
            // takeGrid has already bounded rows times cols, so the product cannot overflow and the
            // resize stays within the settings. A grid of 3 by 4 needs exactly 96 bytes.
            if (!gridTaken_ ||
                length_ != static_cast<std::uint64_t>(grid_.rows * grid_.cols) * sizeof(double)) {
                return false;
            }
            grid_.heights.resize(static_cast<std::size_t>(grid_.rows * grid_.cols));
            // The pipe's reads would fault the heights' pages in one at a time as they fill them.
            fresh::makePagesReady(grid_.heights.data(), grid_.heights.size() * sizeof(double));
            return true;
    }
    return false;
}

bool Reply::endFrame() {
    Reading in(payload_);
    switch (type_) {
        case Frame::Limit:
            limitTaken_ = true;
            return in.take(memoryLimit_);
        case Frame::Failure:
            done_ = true;
            // result knows a failure by its text not being empty, so an empty payload gets a text
            // of its own.
            failure_ = payload_.empty() ? name_ + ": the raster reader failed" : payload_;
            return true;
        case Frame::Grid:
            gridTaken_ = true;
            return takeGrid(in);
        case Frame::Heights:
            done_ = true;
            // A void is NaN; the reader gives no infinite height.
            return !anyInfinite(grid_.heights);
    }
    return false;
}

bool Reply::takeGrid(Reading& in) {
    grid::HeightGrid& g = grid_;
    bool hasLight = false;
    bool hasGround = false;
    bool hasRange = false;
    Point3 light;
    grid::GroundCells ground;
    grid::HeightGrid::SourceRange range;
    std::uint64_t count = 0;
    // The value behind a flag is in the bytes even when the flag is false, so it is always taken.
    // The counts go straight into the grid, but a false return breaks the reply before any heights
    // are accepted.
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
    // The count is not used to reserve memory. Each name takes at least its 8-byte length, so an
    // inflated count soon runs out of payload and fails.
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
bool Reply::countsHold(const grid::HeightGrid& g) const {
    const auto within = [](std::int64_t v, std::int64_t low, std::int64_t high) {
        return v >= low && v <= high;
    };
    std::int64_t sourceCells = 0;
    // The source must be at least as large as the grid on each side. The builtin returns true on
    // overflow, which refuses the counts.
    if (!within(g.rows, 1, maxPoints_) || !within(g.cols, 1, maxPoints_) ||
        !within(g.sourceRows, g.rows, maxRasterCells) || !within(g.sourceCols, g.cols, maxRasterCells) ||
        __builtin_mul_overflow(g.sourceRows, g.sourceCols, &sourceCells)) {
        return false;
    }
    // Dividing avoids the product, and cols is at least 1 by now. With 10 points allowed and 3
    // columns, 10 / 3 is 3, so 4 rows are refused.
    if (g.rows > maxPoints_ / g.cols || sourceCells > maxRasterCells ||
        !within(g.rowFactor, 1, g.sourceRows) || !within(g.colFactor, 1, g.sourceCols)) {
        return false;
    }
    // Each side is checked by itself: under a limit of 1000 by 1000, a grid of 1 by 1,000,000 has
    // few enough points but too many columns.
    return !settings_.maxGrid || (g.rows <= settings_.maxGrid->rows && g.cols <= settings_.maxGrid->cols);
}

bool Reply::lightHolds(const Point3& light) {
    return std::isfinite(light.x) && std::isfinite(light.y) && std::isfinite(light.z);
}

// Units the program knows (the sizes are the reader's own, as in this process).
bool Reply::rangeHolds(const grid::HeightGrid::SourceRange& range) {
    return std::isfinite(range.lowest) && std::isfinite(range.highest) && range.lowest <= range.highest;
}

bool Reply::groundHolds(const grid::GroundCells& ground) {
    using Units = grid::GroundCells::Units;
    // The units arrive as raw bytes, so they may hold a value that none of the enumerators has.
    return ground.units == Units::Unknown || ground.units == Units::Metres || ground.units == Units::Degrees;
}

// The ground's bytes, its flag checked to be a bool before it is taken as one.
bool Reply::takeGround(Reading& in, grid::GroundCells& ground) {
    unsigned char bytes[sizeof(grid::GroundCells)];
    // The array is taken whole. Any byte but 0 or 1 is not a valid bool, and reading it as one
    // would be undefined.
    if (!in.take(bytes) || bytes[offsetof(grid::GroundCells, heightsInMetres)] > 1) {
        return false;
    }
    std::memcpy(&ground, bytes, sizeof ground);
    return true;
}

}  // namespace morvane::readers::helper
