/*
 * Checks a list of entries against a pinned one, either entry by entry or by SHA-256 and count,
 * and answers with an empty string for a match or a message for a mismatch. In tolerant mode both
 * ways let a marked fill corner lie one pixel off and the projections' doubles differ. Pixel
 * differences let through are appended to the caller's accepted list, which may have grown even
 * when a mismatch is returned. The digest way has no pinned entries to look at, so it puts pinned
 * pixels back into its own copy before hashing. Both name an entry's place through describe.
 */
#include "tests/golden/GoldenFrames.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Sha256.h"

namespace morvane::test::golden {

namespace {

// A fill one pixel off the pinned one, only in coordinates marked near; false for anything else.
bool offOnlyNearAWholePixel(const Entry& pinned, const Entry& actual, std::string& how) {
    if (pinned.kind != Entry::Kind::Fill || actual.kind != Entry::Kind::Fill ||
        pinned.colour != actual.colour) {
        return false;
    }
    for (int corner = 0; corner < 3; ++corner) {
        const std::int32_t want[2] = {pinned.corners[corner].x, pinned.corners[corner].y};
        const std::int32_t got[2] = {actual.corners[corner].x, actual.corners[corner].y};
        for (int axis = 0; axis < 2; ++axis) {
            if (want[axis] == got[axis]) {
                continue;
            }
            // Widened before subtracting, since two 32-bit coordinates far apart would overflow.
            const std::int64_t off = std::int64_t{got[axis]} - want[axis];
            // Each corner has two bits in near, x below y: the y of corner 1 is bit 2 * 1 + 1 = 3.
            if ((off != 1 && off != -1) || ((pinned.near >> (2 * corner + axis)) & 1u) == 0) {
                return false;
            }
            how += " p" + std::to_string(corner) + axisNames[axis] + ' ' + std::to_string(want[axis]) +
                   " -> " + std::to_string(got[axis]);
        }
    }
    // No coordinate differed, so the lines differ in something else and that is not excused.
    return !how.empty();
}

}  // namespace

std::string compareLists(const std::vector<Entry>& pinned, const std::vector<Entry>& actual, bool tolerant,
                         std::vector<std::string>& accepted) {
    const std::size_t n = std::min(pinned.size(), actual.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (pinned[i].line == actual[i].line) {
            continue;
        }
        // Fresh for every entry: a refused fill may leave text here from the corners looked at
        // before the refusal.
        std::string how;
        if (tolerant && pinned[i].kind == Entry::Kind::Projection &&
            actual[i].kind == Entry::Kind::Projection) {
            continue;  // this build's maths library may round projected corners differently
        }
        if (tolerant && offOnlyNearAWholePixel(pinned[i], actual[i], how)) {
            accepted.push_back(describe(pinned, i) +
                               ": a corner within 1e-12 of a whole pixel natively:" + how);
            continue;
        }
        std::string message = "first difference at " + describe(pinned, i) + "\n  pinned: " + pinned[i].line;
        if (!pinned[i].comment.empty()) {
            message += "  # " + pinned[i].comment;
        }
        message += "\n  actual: " + actual[i].line;
        if (!actual[i].comment.empty()) {
            message += "  # " + actual[i].comment;
        }
        return message;
    }
    // Reached once the common part agrees, so a missing entry in the middle is usually reported
    // above as a difference in content. With unequal sizes exactly one list has an entry n.
    if (pinned.size() != actual.size()) {
        return "the pinned list has " + std::to_string(pinned.size()) + " entries, the actual one " +
               std::to_string(actual.size()) + "; the first one beyond the shorter: " +
               (pinned.size() > n ? "pinned " + pinned[n].line : "actual " + actual[n].line);
    }
    return "";
}

std::string compareDigest(const Digest& pinned, std::vector<Entry> actual, bool tolerant,
                          std::vector<std::string>& accepted) {
    if (tolerant) {
        for (const NearCorner& n : pinned.near) {
            // A mark that does not point at a fill of this list is passed over, and the hash and
            // count below decide.
            if (n.entry >= actual.size() || actual[n.entry].kind != Entry::Kind::Fill) {
                continue;
            }
            Entry& e = actual[n.entry];
            std::int32_t& got = n.axis == 0 ? e.corners[n.corner].x : e.corners[n.corner].y;
            const std::int64_t off = std::int64_t{got} - n.pixel;
            // With 120 pinned, 121 is noted and put back to 120, while 122 stays and goes into the
            // hash as it is.
            if (off == 1 || off == -1) {
                accepted.push_back(describe(actual, n.entry) +
                                   ": a corner within 1e-12 of a whole pixel natively: p" +
                                   std::to_string(n.corner) + axisNames[n.axis] + ' ' +
                                   std::to_string(n.pixel) + " -> " + std::to_string(got));
                // Written through the reference into the copied entry, after the message has taken
                // the actual value; the line is then rebuilt to agree with the corners.
                got = n.pixel;
                e.line = fillLine(e.corners, e.colour);
            }
        }
    }
    const std::string sha = sha256Hex(canonicalText(actual));
    if (sha == pinned.sha256 && actual.size() == pinned.entries) {
        const std::string projected = sha256Hex(projectionText(actual));
        if (tolerant || projected == pinned.projectedSha256) {
            return "";
        }
        return "the frames agree, but the projected corners' doubles do not: their SHA-256 is " + projected +
               ", pinned " + pinned.projectedSha256;
    }
    return "the list's SHA-256 is " + sha + " over " + std::to_string(actual.size()) + " entries; pinned " +
           pinned.sha256 + " over " + std::to_string(pinned.entries);
}

std::string describe(const std::vector<Entry>& entries, std::size_t index) {
    // Counts back to the frame's head; the k-th fill belongs to the k-th triangle line of the frame.
    std::size_t head = index;
    while (head > 0 && entries[head].kind != Entry::Kind::Frame) {
        --head;
    }
    if (index >= entries.size() || entries[head].kind != Entry::Kind::Frame) {
        return "entry " + std::to_string(index) + " (outside any frame)";
    }
    std::size_t fills = 0;
    while (head + 1 + fills < entries.size() && entries[head + 1 + fills].kind == Entry::Kind::Fill) {
        ++fills;
    }
    // For the head itself this wraps round, but that case returns before offset is used.
    const std::size_t offset = index - head - 1;
    std::string where = "entry " + std::to_string(index) + ", " + entries[head].line;
    if (index == head) {
        return where;
    }
    // Answered before the numbering below, which would take anything that is not a fill for a
    // triangle.
    if (entries[index].kind == Entry::Kind::Projection) {
        return where +
               ", the digest of the projected corners' doubles (morvane-golden --list shows the corners)";
    }
    const bool isFill = offset < fills;
    const std::size_t k = isFill ? offset : offset - fills;
    where += isFill ? ", fill " : ", triangle ";
    where += std::to_string(k);
    // With the head at 10 and three fills at 11 to 13, entry 12 is fill 1 and its triangle line is
    // 10 + 1 + 3 + 1 = 15. A fill without such a line is named by its number alone.
    const std::size_t triangle = head + 1 + fills + k;
    if (k < fills && triangle < entries.size() && entries[triangle].kind == Entry::Kind::Triangle) {
        std::istringstream words(entries[triangle].line);
        std::string tri;
        std::string row;
        std::string col;
        words >> tri >> row >> col;
        where += " (triangle row " + row + ", column " + col + ")";
    }
    return where;
}

}  // namespace morvane::test::golden
