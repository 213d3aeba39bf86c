/*
 * Runs a case's script on a Scene and records what it draws as a list of entries. runCase prepares
 * the surface file, hooks a handler to the recording window and passes each word of the script to
 * runStep; the window's events then append the entries. When a paint ends, the handler completes
 * the frame: it projects the triangles again to mark corners near whole pixels, puts a frame line
 * before the fills, and adds the triangle lines and a digest of the projected corners. That order
 * matters, because markNearCorners expects the fills to be the last entries in the list. Failures
 * are thrown as exceptions.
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
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

using platform::Event;

// 17 significant digits are enough to tell any two different doubles apart: 0.1 becomes
// 0.10000000000000001. The longest result has 24 characters, so the buffer holds it.
std::string decimal(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

std::string colourText(platform::Colour colour) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(colour));
    return buffer;
}

// With a bound of 1e-12, 12.0000000000005 is near 12, being 5e-13 away, while 12.00000000001 is
// not. Infinities and NaN are not near anything.
bool nearAWholePixel(double v, double bound) {
    return std::isfinite(v) && std::fabs(v - std::nearbyint(v)) <= bound;
}

// Marks the fills of the frame just painted whose native corners lie near a whole pixel, and
// returns the digest of all projected corners. The fills come in paint order, column by column,
// so the k-th fill is the k-th triangle in that order.
std::string markNearCorners(const Scene& scene, std::vector<Entry>& entries, std::size_t firstFill,
                            double bound, bool cornerDecimals) {
    std::string projected;
    const Surface& s = *scene.surface;
    const std::int64_t rows = s.triangleRows();
    std::size_t k = firstFill;
    for (std::int64_t c = 0; c < s.triangleCols(); ++c) {
        for (std::int64_t r = 0; r < rows; ++r, ++k) {
            // Meeting the end of the list or another kind of entry here means that the fills no
            // longer pair with the grid's triangles, and marks would land on the wrong ones.
            if (k >= entries.size() || entries[k].kind != Entry::Kind::Fill) {
                throw std::runtime_error("a frame filled fewer triangles than the grid has");
            }
            const Triangle q = scene.projectTriangle(s.triangleGrid()[r][c]);
            const Point3 corners[3] = {q.p0, q.p1, q.p2};
            if (cornerDecimals) {
                std::string all = "corners";
                for (const Point3& p : corners) {
                    all += " (" + decimal(p.x) + ", " + decimal(p.y) + ")";
                }
                // The full corners go in front of what the comment already holds; the near
                // decimals found below are added behind them.
                entries[k].comment = all + (entries[k].comment.empty() ? "" : "; ") + entries[k].comment;
            }
            for (int corner = 0; corner < 3; ++corner) {
                const double xy[2] = {corners[corner].x, corners[corner].y};
                for (int axis = 0; axis < 2; ++axis) {
                    const std::uint64_t pattern = bitsOf(xy[axis]);
                    for (int byte = 0; byte < 8; ++byte) {
                        // Bytes are taken from the lowest up by shifting, so the digest does not
                        // depend on the machine's byte order. Each triangle adds 3 corners * 2
                        // axes * 8 bytes = 48 bytes.
                        projected += static_cast<char>((pattern >> (8 * byte)) & 0xFFu);
                    }
                    if (nearAWholePixel(xy[axis], bound)) {
                        entries[k].near |= 1u << (2 * corner + axis);
                        entries[k].comment += std::string(entries[k].comment.empty() ? "" : " ") + "p" +
                                              std::to_string(corner) + axisNames[axis] + " " +
                                              decimal(xy[axis]);
                    }
                }
            }
        }
    }
    // The last fill must also be the last entry, so the caller has to run this before it appends
    // anything for the frame.
    if (k != entries.size()) {
        throw std::runtime_error("a frame filled more triangles than the grid has");
    }
    return "projected " + sha256Hex(projected);
}

// Walks the grid column by column, the same order as the fills, though each line names the row
// first.
void appendTriangles(const Surface& s, std::vector<Entry>& entries, bool comments) {
    for (std::int64_t c = 0; c < s.triangleCols(); ++c) {
        for (std::int64_t r = 0; r < s.triangleRows(); ++r) {
            const Triangle& t = s.triangleGrid()[r][c];
            Entry e;
            e.kind = Entry::Kind::Triangle;
            char line[160];
            // Hexadecimal bit patterns keep differences that rounded decimals could hide, such as
            // 0.0 against -0.0. With the longest row and column the line has 129 characters,
            // within the buffer.
            std::snprintf(line, sizeof line,
                          "tri %lld %lld normal %016" PRIx64 " %016" PRIx64 " %016" PRIx64
                          " lightCos %016" PRIx64,
                          static_cast<long long>(r), static_cast<long long>(c), bitsOf(t.normal.x),
                          bitsOf(t.normal.y), bitsOf(t.normal.z), bitsOf(t.lightCos));
            e.line = line;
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

// The name must equal the menu text exactly; an unknown name throws and so ends the case.
std::int32_t operationNumber(const std::string& name) {
    for (const OperationName& op : operations) {
        if (name == op.menuText) {
            return op.command;
        }
    }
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
        // The last sign splits the step: NAME-3 chooses NAME and then steps down three times, and
        // NAME+0 just chooses it. A sign at either end leaves the name or the count empty and is
        // refused.
        const std::size_t sign = step.find_last_of("+-");
        if (sign == std::string::npos || sign == 0 || sign + 1 == step.size()) {
            throw std::runtime_error("a step is NAME+N or NAME-N: " + step);
        }
        scene.command(operationNumber(step.substr(0, sign)), window);
        const int clicks = std::stoi(step.substr(sign + 1));
        for (int i = 0; i < clicks; ++i) {
            scene.step(step[sign] == '+' ? StepUp : StepDown);
        }
    }
}

}  // namespace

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
    // With an empty dataDir the sample is used as a path just as given, which the tool's --near
    // option relies on.
    std::string file = (std::filesystem::path(dataDir) / c.sample).string();
    if (c.sample.empty()) {
        file = (std::filesystem::path(scratchDir) / (c.name + ".dat")).string();
        // The stream is local to this block, so the file is closed before openSurface reads it.
        std::ofstream out(file, std::ios::binary);
        out << c.surfaceText;
        if (!out.good()) {
            throw std::runtime_error("cannot write " + file);
        }
    }
    Scene scene;
    platform::Window window;
    scene.openSurface(file.c_str());
    // A surface without rows is taken as a failed load; otherwise the case would go on with
    // nothing to draw.
    if (scene.surface->rowCount() == 0) {
        throw std::runtime_error("the case's surface did not load: " + file);
    }
    std::vector<Entry> entries;
    std::size_t cycleStart = 0;
    int frames = 0;
    window.onEvent = [&](const Event& e) {
        Entry entry;
        switch (e.kind) {
            case Event::Kind::BeginPaint:
                // Remembers where this paint's entries begin, so that the search at EndPaint
                // cannot find an earlier frame's fills.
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
                // Texts drawn before the first fill are passed over and stay in front of the frame
                // line.
                while (firstFill < entries.size() && entries[firstFill].kind != Entry::Kind::Fill) {
                    ++firstFill;
                }
                if (firstFill == entries.size()) {
                    return;  // a caption, or nothing: not a frame
                }
                Entry projection;
                projection.kind = Entry::Kind::Projection;
                // Must come before the insertion, which shifts the fills by one, and before the
                // triangle lines. With a text at 10 and eight fills at 11 to 18, the frame line
                // ends up at 11, the fills at 12 to 19, the triangles at 20 to 27 and the
                // projection at 28.
                projection.line = markNearCorners(scene, entries, firstFill, nearBound, cornerDecimals);
                entry.kind = Entry::Kind::Frame;
                entry.line = "frame " + std::to_string(++frames);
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
    // The handler refers to entries, cycleStart and frames, which are destroyed before window and
    // scene, so it is removed before they go.
    window.onEvent = nullptr;
    return entries;
}

}  // namespace morvane::test::golden
