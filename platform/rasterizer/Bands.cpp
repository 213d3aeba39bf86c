// A frame's fills on the cores: the fast twin of filling them one after another with
// rasterizeTriangle. The rows are cut into bands of about equal work, and every band fills, in
// paint order, the fills that reach it, clipped to its rows: a later triangle covers an earlier one
// exactly as in one pass, whatever the bands.
#include <algorithm>
#include <memory>
#include <vector>

#include "parallel/Workers.h"
#include "platform/rasterizer/Rasterizer.h"

namespace morvane::platform {

namespace {

// Fills are looked at in groups of this many, in paint order: a band passes over a group whose
// fills reach none of its rows with one comparison.
constexpr std::size_t groupSize = 64;

// A fill that reaches a row of the frame, and the rows it can reach, [top, bottom), clipped to
// the frame; offset is its place in its group.
struct LiveFill {
    std::uint32_t offset;
    std::int32_t top;
    std::int32_t bottom;
};

// How many of a group's fills reach the frame (the first live of the group's room for LiveFills),
// and the rows they reach together.
struct Group {
    std::uint32_t live;
    std::int32_t top;
    std::int32_t bottom;
};

struct Band {
    std::int32_t top;
    std::int32_t bottom;
};

// The rows a fill can reach, [top, bottom), clipped to the frame: the bottom row holds no pixel of
// the triangle (see rasterizeTriangleBy).
inline Band rowsOf(const Fill& fill, std::int32_t height) {
    const WindowPoint(&c)[3] = fill.corners;
    const std::int32_t top = std::max({std::min({c[0].y, c[1].y, c[2].y}), 0});
    const std::int32_t bottom = std::min(std::max({c[0].y, c[1].y, c[2].y}), height);
    return Band{top, bottom};
}

// The rows the fills reach together, each counted once per fill that reaches it.
std::int64_t rowsReached(const PixelFrame& frame, const Fill* fills, std::size_t count) {
    std::int64_t rows = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Band r = rowsOf(fills[i], frame.height);
        rows += std::max(r.bottom - r.top, 0);
    }
    return rows;
}

// A single thread fills the frame in one pass, and so do a few thousand fills that reach few rows:
// handing them out takes longer than filling them. A few large triangles, such as a small grid
// drawn across the whole frame, are worth the bands.
std::int64_t threadsWorthIt(const PixelFrame& frame, const Fill* fills, std::size_t count, Workers& workers) {
    const std::int64_t threads = workers.threadCount();
    if (threads > 1 && count < 8192 && rowsReached(frame, fills, count) < 8192) {
        return 1;
    }
    return threads;
}

// Group g keeps, in its room of live, those of its fills that reach the frame, with their rows.
Group findLiveFills(const PixelFrame& frame, const Fill* fills, std::size_t count, std::size_t g,
                    LiveFill* live) {
    const std::size_t start = g * groupSize;
    const std::size_t end = std::min(count, start + groupSize);
    LiveFill* out = live + start;
    Group group{0, frame.height, 0};
    for (std::size_t i = start; i < end; ++i) {
        const Band r = rowsOf(fills[i], frame.height);
        if (r.top < r.bottom) {
            out[group.live++] = LiveFill{static_cast<std::uint32_t>(i - start), r.top, r.bottom};
            group.top = std::min(group.top, r.top);
            group.bottom = std::max(group.bottom, r.bottom);
        }
    }
    return group;
}

// Rows top to bottom - 1 cut into at most wanted bands of about equal work, by the live fills each
// row holds; every row a live fill reaches lies in one band.
std::vector<Band> bandsByWork(const std::vector<Group>& groups, std::int32_t height, std::int64_t wanted) {
    // Each group's work spread evenly over its rows, in 1/256ths of a fill.
    std::vector<std::int64_t> change(static_cast<std::size_t>(height) + 1, 0);
    std::int32_t top = height;
    std::int32_t bottom = 0;
    for (const Group& g : groups) {
        if (g.live == 0) {
            continue;
        }
        const std::int64_t perRow =
            (std::int64_t{g.live} * 256 + (g.bottom - g.top) - 1) / (g.bottom - g.top);
        change[static_cast<std::size_t>(g.top)] += perRow;
        change[static_cast<std::size_t>(g.bottom)] -= perRow;
        top = std::min(top, g.top);
        bottom = std::max(bottom, g.bottom);
    }
    std::vector<Band> bands;
    if (top >= bottom) {
        return bands;
    }
    std::int64_t total = 0;
    std::int64_t rowWork = 0;
    for (std::int32_t y = top; y < bottom; ++y) {
        rowWork += change[static_cast<std::size_t>(y)];
        total += rowWork;
    }
    std::int64_t done = 0;
    std::int32_t begin = top;
    rowWork = 0;
    for (std::int32_t y = top; y < bottom; ++y) {
        rowWork += change[static_cast<std::size_t>(y)];
        done += rowWork;
        // The band ends once it holds its share of the work, counted from the start.
        const auto index = static_cast<std::int64_t>(bands.size());
        if (y + 1 == bottom || done * wanted >= total * (index + 1)) {
            bands.push_back(Band{begin, y + 1});
            begin = y + 1;
        }
    }
    return bands;
}

// The live fills that reach the band, group by group in paint order, clipped to its rows.
void fillBand(const PixelFrame& frame, const Fill* fills, const std::vector<Group>& groups,
              const LiveFill* live, Band band) {
    const std::size_t groupCount = groups.size();
    for (std::size_t g = 0; g < groupCount; ++g) {
        const Group group = groups[g];  // a copy, which the fills of the group need not reread
        if (group.live == 0 || group.bottom <= band.top || group.top >= band.bottom) {
            continue;
        }
        const Fill* base = fills + g * groupSize;
        const LiveFill* entries = live + g * groupSize;
        for (std::uint32_t k = 0; k < group.live; ++k) {
            const LiveFill& e = entries[k];
            if (e.bottom > band.top && e.top < band.bottom) {
                const Fill& f = base[e.offset];
                rasterizeTriangle(frame, f.corners, f.colour, band.top, band.bottom);
            }
        }
    }
}

}  // namespace

void rasterizeFills(const PixelFrame& frame, const Fill* fills, std::size_t count, Workers& workers) {
    if (frame.height <= 0 || count == 0) {
        return;
    }
    const std::int64_t threads = threadsWorthIt(frame, fills, count, workers);
    if (threads == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            rasterizeTriangle(frame, fills[i].corners, fills[i].colour, 0, frame.height);
        }
        return;
    }
    // First each group of fills keeps those that reach the frame, with their rows; then the rows are
    // cut into bands, a few per thread, each filled on its own.
    const std::size_t groupCount = (count + groupSize - 1) / groupSize;
    std::vector<Group> groups(groupCount);
    // Not cleared: each group writes its live fills before anybody reads them.
    const std::unique_ptr<LiveFill[]> live(new LiveFill[groupCount * groupSize]);
    workers.forRange(static_cast<std::int64_t>(groupCount), 32, [&](std::int64_t first, std::int64_t last) {
        for (auto g = static_cast<std::size_t>(first); g < static_cast<std::size_t>(last); ++g) {
            groups[g] = findLiveFills(frame, fills, count, g, live.get());
        }
    });
    const std::vector<Band> bands = bandsByWork(groups, frame.height, 4 * threads);
    workers.forRange(static_cast<std::int64_t>(bands.size()), 1, [&](std::int64_t first, std::int64_t last) {
        for (auto b = static_cast<std::size_t>(first); b < static_cast<std::size_t>(last); ++b) {
            fillBand(frame, fills, groups, live.get(), bands[b]);
        }
    });
}

}  // namespace morvane::platform
