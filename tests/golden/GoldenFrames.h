#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

// Golden frames: what the Scene paints for a table of surfaces and click sequences, as one
// canonical list per case (every fill's window points and colour in paint order, then every
// triangle's stored normal and light cosine as exact bit patterns, plus the demonstration's captions
// and pauses). Small cases keep the whole list in a text file, larger ones its SHA-256 digest.
namespace morvane::test::golden {

struct GoldenCase {
    std::string name;
    std::string about;        // one line, written at the head of the case's file
    std::string sample;       // a bundled sample's file name, or empty
    std::string surfaceText;  // otherwise the surface file's text
    std::string script;       // steps, separated by spaces (see runCase)
    bool small = true;        // the whole list in a text file, else a digest
};

const std::vector<GoldenCase>& goldenCases();

// A projected corner that lies this close to a whole pixel may fall on either side of it in a
// build whose atan2, sin and cos differ from glibc's in the last bit.
constexpr double nearWhole = 1e-12;

// The letters of the axes in the files' near marks: p0x is corner 0's x.
inline constexpr char axisNames[] = "xy";

struct Entry {
    enum class Kind { Frame, Fill, Triangle, Projection, Text, Pause };
    Kind kind = Kind::Frame;
    std::string line;  // the canonical form: what is pinned
    // Fill only: the window points, and which coordinates the native build placed within
    // nearWhole of a whole pixel (bit 2 * corner + axis, axis 0 for x and 1 for y).
    platform::WindowPoint corners[3] = {};
    platform::Colour colour = 0;
    unsigned near = 0;
    std::string comment;  // readable decimals; not pinned
};

std::string fillLine(const platform::WindowPoint (&corners)[3], platform::Colour colour);

// Runs the case on a new Scene with the recording back end. Steps: "frame" paints, "Reset" and
// "demo" are the menu commands, "NAME+N" / "NAME-N" choose the operation NAME and click N times
// with the right / left button. Bundled samples are read from dataDir; other surfaces are written
// into scratchDir first.
// Fills are marked near where a native corner lies within nearBound of a whole pixel. Small cases
// carry readable decimals in their comments; with cornerDecimals every case does, and every fill's
// comment also gives its projected corners in full.
std::vector<Entry> runCase(const GoldenCase& c, const std::string& dataDir, const std::string& scratchDir,
                           double nearBound = nearWhole, bool cornerDecimals = false);

// Each frame ends with a digest of its projected corners' doubles (x and y of every corner in
// paint order, as bit patterns): they pin the projection to the last bit in the builds that share
// glibc's atan2, sin and cos. A tolerant build does not compare them.

// The canonical lines but the projection digests, each ended by a newline: what a digest is
// taken of; and the projection digests alone.
std::string canonicalText(const std::vector<Entry>& entries);
std::string projectionText(const std::vector<Entry>& entries);

// The file that pins the case: the whole list for a small case, the digest otherwise.
std::string fileName(const GoldenCase& c);
std::string fileText(const GoldenCase& c, const std::vector<Entry>& entries);
// The whole list with its near marks and decimals, whatever the case's size.
std::string listText(const GoldenCase& c, const std::vector<Entry>& entries);

struct NearCorner {
    std::size_t entry = 0;  // index of the fill in the list
    int corner = 0;
    int axis = 0;
    std::int32_t pixel = 0;  // the native build's pixel coordinate
};

struct Digest {
    std::string sha256;
    std::string projectedSha256;
    std::size_t entries = 0;
    std::vector<NearCorner> near;
};

// Reading the files back; false with a reason on a malformed file.
bool parseList(const std::string& text, std::vector<Entry>& entries, std::string& error);
bool parseDigest(const std::string& text, Digest& digest, std::string& error);

// Compares a list with the pinned one; an empty result when they agree, else the first difference
// with both values. Where `tolerant`, a fill may differ by one pixel in a coordinate the pinned
// list marks near a whole pixel; every such acceptance is added to `accepted`.
std::string compareLists(const std::vector<Entry>& pinned, const std::vector<Entry>& actual, bool tolerant,
                         std::vector<std::string>& accepted);
// The same against a digest: where tolerant, a near corner one pixel off takes the pinned pixel
// (and is reported in `accepted`) before the digest is taken.
std::string compareDigest(const Digest& pinned, std::vector<Entry> actual, bool tolerant,
                          std::vector<std::string>& accepted);

// Where in the list an entry is, for a reader: frame, fill or triangle number, grid position.
std::string describe(const std::vector<Entry>& entries, std::size_t index);

}  // namespace morvane::test::golden
