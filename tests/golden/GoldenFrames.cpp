/*
 * Plays a case's script against a scene and a recording window, turns the window's events into a
 * list of text entries, and writes, reads and compares such lists. An entry's line is what gets
 * compared and hashed; its comment is for readers, and its near marks say which corner coordinates
 * may move by a pixel in a tolerant comparison. Small cases go through listText, parseList and
 * compareLists, the others through fileText, parseDigest and compareDigest. Within a frame the
 * order is head, fills, triangles, projection digest, and describe relies on it to name a
 * triangle.
 */
#include "tests/golden/GoldenFrames.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/recording/RecordingWindow.h"
#include "scene/Scene.h"
#include "tests/support/Sha256.h"

namespace morvane::test::golden {

namespace {

// A double's bit pattern (std::bit_cast, which emscripten's C++ library lacks).
std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    // Copying the bytes is defined behaviour, where reading the double through an integer pointer
    // would break the aliasing rule. Unlike ==, the pattern tells 0.0 from -0.0 and lets a NaN
    // equal itself.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

using platform::Event;

std::string decimal(double v) {
    char buffer[40];
    // Seventeen significant digits are enough to read the same double back: 0.1 prints as
    // 0.10000000000000001. The longest result has 24 characters, so the buffer cannot cut it.
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

std::string colourText(platform::Colour colour) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(colour));
    return buffer;
}

// Indexed by axis, 0 for x and 1 for y, the same order as the bits of Entry::near.
const char* const axisNames = "xy";

// The bound is inclusive: with 1e-12, 12.9999999999995 is near 13 and 12.5 is not near anything.
// NaN and infinite coordinates are never near.
bool nearAWholePixel(double v, double bound) {
    return std::isfinite(v) && std::fabs(v - std::nearbyint(v)) <= bound;
}

// Marks the fills of the frame just painted whose native corners lie near a whole pixel, and
// returns the digest of all projected corners. The fills come in paint order, column by column,
// so the k-th fill is the k-th triangle in that order.
std::string markNearCorners(const Scene& scene, std::vector<Entry>& entries, std::size_t firstFill,
                            double bound, bool cornerDecimals) {
    // Collects 48 bytes per triangle, three corners of two 8-byte doubles, before hashing them
    // once.
    std::string projected;
    const Surface& s = *scene.surface;
    const std::int64_t rows = s.triangleRows();
    std::size_t k = firstFill;
    for (std::int64_t c = 0; c < s.triangleCols(); ++c) {
        for (std::int64_t r = 0; r < rows; ++r, ++k) {
            if (k >= entries.size() || entries[k].kind != Entry::Kind::Fill) {
                throw std::runtime_error("a frame filled fewer triangles than the grid has");
            }
            // The corners are projected again from the scene's present state, so this has to run
            // before another step moves or turns anything.
            const Triangle q = scene.projectTriangle(s.triangleGrid()[r][c]);
            const Point3 corners[3] = {q.p0, q.p1, q.p2};
            if (cornerDecimals) {
                std::string all = "corners";
                for (const Point3& p : corners) {
                    all += " (" + decimal(p.x) + ", " + decimal(p.y) + ")";
                }
                // The decimals go in front of what the comment already holds, and the near marks
                // found below are appended after them.
                entries[k].comment = all + (entries[k].comment.empty() ? "" : "; ") + entries[k].comment;
            }
            for (int corner = 0; corner < 3; ++corner) {
                const double xy[2] = {corners[corner].x, corners[corner].y};
                for (int axis = 0; axis < 2; ++axis) {
                    const std::uint64_t pattern = bitsOf(xy[axis]);
                    for (int byte = 0; byte < 8; ++byte) {
                        // Shifting writes the lowest byte first on any machine, so the digest
                        // doesn't depend on the host's byte order: 1.0 gives six zero bytes, then
                        // F0 and 3F.
                        projected += static_cast<char>((pattern >> (8 * byte)) & 0xFFu);
                    }
                    if (nearAWholePixel(xy[axis], bound)) {
                        // Two bits per corner, x then y: p0x is bit 0, p1y is bit 3 and p2y is bit
                        // 5.
                        entries[k].near |= 1u << (2 * corner + axis);
                        entries[k].comment += std::string(entries[k].comment.empty() ? "" : " ") + "p" +
                                              std::to_string(corner) + axisNames[axis] + " " +
                                              decimal(xy[axis]);
                    }
                }
            }
        }
    }
    // The fills must be the last entries in the list at this point; a leftover entry of whatever
    // kind, even a text painted after them, ends up here.
    if (k != entries.size()) {
        throw std::runtime_error("a frame filled more triangles than the grid has");
    }
    return "projected " + sha256Hex(projected);
}

// Adds one entry per triangle in the same column-by-column order as the fills, so that the k-th of
// these belongs to the k-th fill. The values are written as bit patterns, so a change of one ulp
// or a different NaN shows up.
void appendTriangles(const Surface& s, std::vector<Entry>& entries, bool comments) {
    for (std::int64_t c = 0; c < s.triangleCols(); ++c) {
        for (std::int64_t r = 0; r < s.triangleRows(); ++r) {
            const Triangle& t = s.triangleGrid()[r][c];
            Entry e;
            e.kind = Entry::Kind::Triangle;
            char line[160];
            std::snprintf(line, sizeof line,
                          "tri %lld %lld normal %016" PRIx64 " %016" PRIx64 " %016" PRIx64
                          " lightCos %016" PRIx64,
                          static_cast<long long>(r), static_cast<long long>(c), bitsOf(t.normal.x),
                          bitsOf(t.normal.y), bitsOf(t.normal.z), bitsOf(t.lightCos));
            e.line = line;
            // The decimals stay out of the line, so asking for them changes neither the comparison
            // nor the digest.
            if (comments) {
                char comment[160];
                std::snprintf(comment, sizeof comment, "(%.17g, %.17g, %.17g) %.17g", t.normal.x, t.normal.y,
                              t.normal.z, t.lightCos);
                e.comment = comment;
            }
            entries.push_back(std::move(e));
        }
    }
}

std::int32_t operationNumber(const std::string& name) {
    for (const OperationName& op : operations) {
        if (name == op.menuText) {
            return op.command;
        }
    }
    // A misspelt operation stops the run instead of silently leaving out its clicks.
    throw std::runtime_error("no operation named " + name);
}

void runStep(const std::string& step, Scene& scene, platform::Window& window) {
    if (step == "frame") {
        scene.paint(window);
    } else if (step == "Reset") {
        scene.command(cmd::Reset, window);
    } else if (step == "demo") {
        scene.command(cmd::Demo, window);
    } else {
        // The last sign splits the step, so "TranslationY-11" becomes the name TranslationY and 11
        // clicks down. A step with no sign, no name before it or no count after it is rejected.
        const std::size_t sign = step.find_last_of("+-");
        if (sign == std::string::npos || sign == 0 || sign + 1 == step.size()) {
            throw std::runtime_error("a step is NAME+N or NAME-N: " + step);
        }
        // A click carries only a direction, so the operation must be chosen before the first one.
        scene.command(operationNumber(step.substr(0, sign)), window);
        const int clicks = std::stoi(step.substr(sign + 1));
        for (int i = 0; i < clicks; ++i) {
            scene.step(step[sign] == '+' ? StepUp : StepDown);
        }
    }
}

// Each of these lines starts with #, which both parsers skip, so the wording can change without
// breaking a comparison.
std::string headLines(const GoldenCase& c) {
    return "# " + c.name + ": " + c.about +
           "\n# surface: " + (c.sample.empty() ? "written by the case" : c.sample) + "; steps: " + c.script +
           "\n# regenerate with: morvane-golden --write tests/golden/frames\n";
}

}  // namespace

// The one spelling of a fill, used for recorded fills, for checking parsed ones and for rewriting
// corrected ones. All three must agree to the character, since lines are compared as text.
std::string fillLine(const platform::WindowPoint (&corners)[3], platform::Colour colour) {
    char buffer[128];
    std::snprintf(
        buffer, sizeof buffer, "fill (%d,%d) (%d,%d) (%d,%d) 0x%08x", static_cast<int>(corners[0].x),
        static_cast<int>(corners[0].y), static_cast<int>(corners[1].x), static_cast<int>(corners[1].y),
        static_cast<int>(corners[2].x), static_cast<int>(corners[2].y), static_cast<unsigned>(colour));
    return buffer;
}

std::vector<Entry> runCase(const GoldenCase& c, const std::string& dataDir, const std::string& scratchDir,
                           double nearBound, bool cornerDecimals) {
    // Decimals only where somebody reads them: the text files and the whole lists.
    const bool comments = c.small || cornerDecimals;
    std::string file = (std::filesystem::path(dataDir) / c.sample).string();
    if (c.sample.empty()) {
        file = (std::filesystem::path(scratchDir) / (c.name + ".dat")).string();
        // Binary mode keeps line ends as written on every platform. The stream closes at the end
        // of this block, so the whole text is on disk before openSurface reads it. The scratch
        // directory must already exist.
        std::ofstream out(file, std::ios::binary);
        out << c.surfaceText;
        if (!out.good()) {
            throw std::runtime_error("cannot write " + file);
        }
    }
    Scene scene;
    platform::Window window;
    scene.openSurface(file.c_str());
    // Without this check a surface that failed to load would yield a run without triangles, which
    // could then be pinned as if it were right.
    if (scene.surface->rowCount() == 0) {
        throw std::runtime_error("the case's surface did not load: " + file);
    }
    std::vector<Entry> entries;
    std::size_t cycleStart = 0;
    int frames = 0;
    // The handler turns events into entries in the order they arrive. Only fills, texts and pauses
    // are recorded one for one; the end of a paint adds the frame's head, triangles and digest.
    window.onEvent = [&](const Event& e) {
        Entry entry;
        switch (e.kind) {
            case Event::Kind::BeginPaint:
                // Remembers where this paint begins, so that EndPaint looks for fills among its
                // own entries and not those of earlier frames.
                cycleStart = entries.size();
                return;
            case Event::Kind::Fill:
                entry.kind = Entry::Kind::Fill;
                for (int k = 0; k < 3; ++k) {
                    entry.corners[k] = e.corners[k];
                }
                entry.colour = e.colour;
                entry.line = fillLine(entry.corners, e.colour);
                entries.push_back(std::move(entry));
                return;
            case Event::Kind::Text:
                entry.kind = Entry::Kind::Text;
                entry.line = "text (" + std::to_string(e.position.x) + ',' + std::to_string(e.position.y) +
                             ") " + colourText(e.colour) + " \"" + e.text + '"';
                entries.push_back(std::move(entry));
                return;
            case Event::Kind::Pause:
                entry.kind = Entry::Kind::Pause;
                entry.line = "pause " + std::to_string(e.milliseconds);
                entries.push_back(std::move(entry));
                return;
            case Event::Kind::EndPaint: {
                std::size_t firstFill = cycleStart;
                // Texts and pauses recorded before the first fill stay ahead of the frame's head.
                while (firstFill < entries.size() && entries[firstFill].kind != Entry::Kind::Fill) {
                    ++firstFill;
                }
                if (firstFill == entries.size()) {
                    return;  // a caption, or nothing: not a frame
                }
                Entry projection;
                projection.kind = Entry::Kind::Projection;
                // This comes before the insertion and the triangle lines: it needs firstFill to
                // point at the first fill and the fills to reach the end of the list.
                projection.line = markNearCorners(scene, entries, firstFill, nearBound, cornerDecimals);
                entry.kind = Entry::Kind::Frame;
                entry.line = "frame " + std::to_string(++frames);
                // Frames are numbered from 1, counting only paints with fills. On a 2 x 2 grid a
                // frame adds six entries: the head, two fills, two triangles and the projection
                // digest.
                entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(firstFill), std::move(entry));
                appendTriangles(*scene.surface, entries, comments);
                entries.push_back(std::move(projection));
                return;
            }
            case Event::Kind::Invalidate:
                return;
        }
    };
    std::istringstream steps(c.script);
    std::string step;
    while (steps >> step) {
        runStep(step, scene, window);
    }
    // The handler refers to locals declared after the window and so destroyed before it; clearing
    // it keeps a late event from reaching them.
    window.onEvent = nullptr;
    return entries;
}

namespace {

// Splits the list in two: with projections true it joins only the projection digests, otherwise
// everything else. Comments and near marks are left out, so they don't affect the hashes.
std::string joinLines(const std::vector<Entry>& entries, bool projections) {
    std::string text;
    for (const Entry& e : entries) {
        if ((e.kind == Entry::Kind::Projection) == projections) {
            text += e.line;
            text += '\n';
        }
    }
    return text;
}

}  // namespace

// Leaves out the projection digests, which may differ with the maths library even when every pixel
// agrees.
std::string canonicalText(const std::vector<Entry>& entries) {
    return joinLines(entries, false);
}

std::string projectionText(const std::vector<Entry>& entries) {
    return joinLines(entries, true);
}

std::string fileName(const GoldenCase& c) {
    return c.name + (c.small ? ".txt" : ".digest");
}

std::string listText(const GoldenCase& c, const std::vector<Entry>& entries) {
    std::string text = headLines(c);
    text += "# a fill's near marks name the corners within 1e-12 of a whole pixel natively\n";
    for (const Entry& e : entries) {
        text += e.line;
        if (e.near != 0) {
            text += " near";
            for (int bit = 0; bit < 6; ++bit) {
                if ((e.near >> bit) & 1u) {
                    // Undoes the 2 * corner + axis packing: bit 5 gives corner 2 and axis 1,
                    // written p2y.
                    text += std::string(" p") + std::to_string(bit / 2) + axisNames[bit % 2];
                }
            }
        }
        if (!e.comment.empty()) {
            // The two spaces and # are the separator parseEntry looks for, and the comment comes
            // after the marks because it is cut off first there.
            text += "  # " + e.comment;
        }
        text += '\n';
    }
    return text;
}

std::string fileText(const GoldenCase& c, const std::vector<Entry>& entries) {
    if (c.small) {
        return listText(c, entries);
    }
    std::string text = headLines(c);
    text += "# the SHA-256 of its canonical list; morvane-golden --list DIR writes the whole list\n";
    text += "sha256 " + sha256Hex(canonicalText(entries)) + '\n';
    text += "projected-sha256 " + sha256Hex(projectionText(entries)) + '\n';
    // Counts every entry, projection digests included, although the first hash skips them;
    // compareDigest counts the same way.
    text += "entries " + std::to_string(entries.size()) + '\n';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (int bit = 0; bit < 6; ++bit) {
            if ((entries[i].near >> bit) & 1u) {
                const platform::WindowPoint p = entries[i].corners[bit / 2];
                // The fills themselves aren't in a digest file, so each mark carries its entry
                // index and the pinned pixel. "near 17 p2y 305" says that the y of corner 2 in
                // entry 17 was 305.
                text += "near " + std::to_string(i) + " p" + std::to_string(bit / 2) + axisNames[bit % 2] +
                        ' ' + std::to_string(bit % 2 == 0 ? p.x : p.y) + '\n';
            }
        }
    }
    return text;
}

namespace {

// Accepts exactly p, a digit from 0 to 2 and x or y, so "p1y" gives corner 1 and axis 1 while
// "p3x" fails. The outputs are set only on success.
bool parseCorner(const std::string& token, int& corner, int& axis) {
    if (token.size() != 3 || token[0] != 'p' || token[1] < '0' || token[1] > '2' ||
        (token[2] != 'x' && token[2] != 'y')) {
        return false;
    }
    corner = token[1] - '0';
    axis = token[2] == 'x' ? 0 : 1;
    return true;
}

// Expects a fresh entry, since marks are added to those it already has. For kinds other than fill
// only the first word is checked; the rest is kept as text for the comparison.
bool parseEntry(const std::string& raw, Entry& e, std::string& error) {
    std::string line = raw;
    // The comment goes first, so that words inside it can't be taken for near marks.
    const std::size_t hash = line.find("  # ");
    if (hash != std::string::npos) {
        e.comment = line.substr(hash + 4);
        line.erase(hash);
    }
    const std::size_t near = line.find(" near ");
    std::string marks;
    if (near != std::string::npos) {
        marks = line.substr(near + 6);
        line.erase(near);
    }
    e.line = line;
    const std::string word = line.substr(0, line.find(' '));
    if (word == "frame") {
        e.kind = Entry::Kind::Frame;
    } else if (word == "tri") {
        e.kind = Entry::Kind::Triangle;
    } else if (word == "text") {
        e.kind = Entry::Kind::Text;
    } else if (word == "pause") {
        e.kind = Entry::Kind::Pause;
    } else if (word == "projected") {
        e.kind = Entry::Kind::Projection;
    } else if (word == "fill") {
        e.kind = Entry::Kind::Fill;
        unsigned colour = 0;
        platform::WindowPoint(&p)[3] = e.corners;
        // sscanf ignores what follows the last field and accepts other spellings, so the fill is
        // written out again and must match. A colour of 0xff fills all seven fields but fails,
        // because fillLine writes 0x000000ff.
        if (std::sscanf(line.c_str(), "fill (%d,%d) (%d,%d) (%d,%d) 0x%x", &p[0].x, &p[0].y, &p[1].x, &p[1].y,
                        &p[2].x, &p[2].y, &colour) != 7 ||
            fillLine(p, colour) != line) {
            error = "not a fill: " + raw;
            return false;
        }
        e.colour = colour;
        std::istringstream in(marks);
        std::string token;
        while (in >> token) {
            int corner = 0;
            int axis = 0;
            if (!parseCorner(token, corner, axis)) {
                error = "not a near mark: " + raw;
                return false;
            }
            e.near |= 1u << (2 * corner + axis);
        }
    } else {
        error = "unknown line: " + raw;
        return false;
    }
    return true;
}

}  // namespace

// Appends to the entries given. On failure it returns false with the error set, and the entries
// parsed so far remain.
bool parseList(const std::string& text, std::vector<Entry>& entries, std::string& error) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        Entry e;
        if (!parseEntry(line, e, error)) {
            return false;
        }
        entries.push_back(std::move(e));
    }
    return true;
}

bool parseDigest(const std::string& text, Digest& digest, std::string& error) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "sha256") {
            words >> digest.sha256;
        } else if (word == "projected-sha256") {
            words >> digest.projectedSha256;
        } else if (word == "entries") {
            words >> digest.entries;
        } else if (word == "near") {
            NearCorner n;
            std::string corner;
            words >> n.entry >> corner >> n.pixel;
            // The stream's state catches a missing or non-numeric field, and parseCorner a bad
            // corner name.
            if (!words || !parseCorner(corner, n.corner, n.axis)) {
                error = "not a near line: " + line;
                return false;
            }
            digest.near.push_back(n);
        } else {
            error = "unknown line: " + line;
            return false;
        }
    }
    // A SHA-256 in hexadecimal has 64 digits, so this catches a missing line as well as a
    // shortened hash.
    if (digest.sha256.size() != 64 || digest.projectedSha256.size() != 64) {
        error = "no sha256 or projected-sha256 line";
        return false;
    }
    return true;
}

namespace {

// A fill one pixel off the pinned one, only in coordinates marked near; false for anything else.
bool offOnlyNearAWholePixel(const Entry& pinned, const Entry& actual, std::string& how) {
    // A tolerant match covers position only; a different colour is a real difference.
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
            // Widened to 64 bits first, since the difference of two 32-bit coordinates may not fit
            // in 32.
            const std::int64_t off = std::int64_t{got[axis]} - want[axis];
            // Only the pinned marks count. With p0x marked and pinned at 120, 119 and 121 pass,
            // while 118 fails, as does 119 without the mark.
            if ((off != 1 && off != -1) || ((pinned.near >> (2 * corner + axis)) & 1u) == 0) {
                return false;
            }
            how += " p" + std::to_string(corner) + axisNames[axis] + ' ' + std::to_string(want[axis]) +
                   " -> " + std::to_string(got[axis]);
        }
    }
    // The text must start empty, as it also records whether a coordinate differed at all.
    return !how.empty();
}

}  // namespace

// Returns an empty string when the lists agree, otherwise a message about the first difference.
// Differences let through are added to accepted, so the caller can still report them.
std::string compareLists(const std::vector<Entry>& pinned, const std::vector<Entry>& actual, bool tolerant,
                         std::vector<std::string>& accepted) {
    const std::size_t n = std::min(pinned.size(), actual.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (pinned[i].line == actual[i].line) {
            continue;
        }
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
    // Checked after the common part, so that a difference there is reported first. Tolerance
    // doesn't extend to missing or extra entries.
    if (pinned.size() != actual.size()) {
        return "the pinned list has " + std::to_string(pinned.size()) + " entries, the actual one " +
               std::to_string(actual.size()) + "; the first one beyond the shorter: " +
               (pinned.size() > n ? "pinned " + pinned[n].line : "actual " + actual[n].line);
    }
    return "";
}

// Takes its own copy of the list because it changes it: a hash can't show which pixel moved, so
// allowed moves are undone before hashing. Accepted may hold moves even when the result is a
// failure.
std::string compareDigest(const Digest& pinned, std::vector<Entry> actual, bool tolerant,
                          std::vector<std::string>& accepted) {
    if (tolerant) {
        for (const NearCorner& n : pinned.near) {
            // A mark that doesn't land on a fill is passed over here; the hash and count below
            // decide whether the lists agree.
            if (n.entry >= actual.size() || actual[n.entry].kind != Entry::Kind::Fill) {
                continue;
            }
            Entry& e = actual[n.entry];
            std::int32_t& got = n.axis == 0 ? e.corners[n.corner].x : e.corners[n.corner].y;
            const std::int64_t off = std::int64_t{got} - n.pixel;
            if (off == 1 || off == -1) {
                accepted.push_back(describe(actual, n.entry) +
                                   ": a corner within 1e-12 of a whole pixel natively: p" +
                                   std::to_string(n.corner) + axisNames[n.axis] + ' ' +
                                   std::to_string(n.pixel) + " -> " + std::to_string(got));
                // With 120 pinned and 119 painted, x goes back to 120 and the line is rebuilt, so
                // the hash can match. A coordinate two or more pixels off is left alone and makes
                // the hash differ.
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
        // Reached only in an exact comparison: the pixels agree, but at least one projected double
        // doesn't.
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
    // The fills follow the head directly, and their number tells where the triangle lines begin.
    std::size_t fills = 0;
    while (head + 1 + fills < entries.size() && entries[head + 1 + fills].kind == Entry::Kind::Fill) {
        ++fills;
    }
    const std::size_t offset = index - head - 1;
    std::string where = "entry " + std::to_string(index) + ", " + entries[head].line;
    if (index == head) {
        return where;
    }
    if (entries[index].kind == Entry::Kind::Projection) {
        return where +
               ", the digest of the projected corners' doubles (morvane-golden --list shows the corners)";
    }
    const bool isFill = offset < fills;
    // With the head at 0 and two fills, entry 2 is fill 1 and entry 4 has offset 3, so it is
    // triangle 3 - 2 = 1.
    const std::size_t k = isFill ? offset : offset - fills;
    where += isFill ? ", fill " : ", triangle ";
    where += std::to_string(k);
    // A fill and its triangle share k, so both lead to the same line: in that example, entries 2
    // and 4 both give 0 + 1 + 2 + 1 = 4.
    const std::size_t triangle = head + 1 + fills + k;
    if (k < fills && triangle < entries.size() && entries[triangle].kind == Entry::Kind::Triangle) {
        // Row and column are read back from the line's text, so this works for parsed lists as
        // well as recorded ones.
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
