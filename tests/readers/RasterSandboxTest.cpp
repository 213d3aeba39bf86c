/*
 * Feeds hand-built byte messages to takeMessage and checks the grid it fills or the error it
 * gives. A message is a run of frames, each a type byte, a 64-bit length and a payload: 1 carries
 * the memory limit, 2 a failure's text, 3 the facts of a grid and 4 its heights. Small builders
 * nest to make these, from put through gridFacts to frame, and others damage the bytes in one
 * place. The tests take good messages first, then a table of bad ones.
 */
#include "readers/raster/helper/RasterSandbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// What the tool takes from the raster reader's helper: the helper may have gone wrong, so no size
// it sends is believed beyond what the settings allow.
namespace morvane::readers {
namespace {

// Copies the value's bytes as they lie in memory, in the machine's own byte order, so it fits only
// trivially copyable types: a std::string put this way would send its pointers, not its text.
template <class T>
void put(std::string& bytes, const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A frame's type and the length it says its payload has.
std::string header(std::uint8_t type, std::uint64_t length) {
    // The two fields follow each other without padding, which makes a header 1 + 8 = 9 bytes. The
    // length is taken as given, so a header alone can announce a payload that never follows.
    std::string bytes;
    put(bytes, type);
    put(bytes, length);
    return bytes;
}

// The length comes from the payload itself, so it is true of any frame built here; a test that
// wants a false one calls header or cuts the finished bytes.
std::string frame(std::uint8_t type, const std::string& payload) {
    return header(type, payload.size()) + payload;
}

// The facts of a grid as the helper sends them, with no files, and a light and a ground when
// they are given.
std::string gridFacts(std::int64_t rows, std::int64_t cols, std::int64_t sourceRows, std::int64_t sourceCols,
                      std::int64_t rowFactor, std::int64_t colFactor, std::optional<Point3> light = {},
                      std::optional<grid::GroundCells> ground = {},
                      std::optional<grid::HeightGrid::SourceRange> range = {}) {
    std::string bytes;
    // Six 8-byte numbers fill bytes 0 to 47, which puts the light's flag at byte 48; the case of a
    // flag that is no bool relies on that offset.
    for (const std::int64_t v : {rows, cols, sourceRows, sourceCols, rowFactor, colFactor}) {
        put(bytes, v);
    }
    // Each optional part is a flag and then a value, a default one when the part is absent, so the
    // facts have the same size whichever parts are given.
    put(bytes, light.has_value());
    put(bytes, light.value_or(Point3{}));
    put(bytes, ground.has_value());
    put(bytes, ground.value_or(grid::GroundCells{}));
    put(bytes, range.has_value());
    put(bytes, range.value_or(grid::HeightGrid::SourceRange{}));
    put(bytes, std::uint64_t{0});
    return bytes;
}

// The same facts naming files read: their count and sized names take the place of the count 0.
std::string namingFiles(std::string facts, const std::vector<std::string>& files) {
    // Works only on facts straight from gridFacts, which end in the 8-byte count; once names are
    // there, the last 8 bytes are something else.
    facts.resize(facts.size() - sizeof(std::uint64_t));
    put(facts, static_cast<std::uint64_t>(files.size()));
    for (const std::string& file : files) {
        put(facts, static_cast<std::uint64_t>(file.size()));
        facts += file;
    }
    return facts;
}

// Cuts the facts before they are framed, so the frame's length still fits and only the inside
// breaks off: two bytes off a last name "t.tif" leave a size of 5 with 3 bytes behind it. Cutting
// more than the facts hold would wrap the unsigned size.
std::string shortBy(std::size_t bytes, std::string facts) {
    facts.resize(facts.size() - bytes);
    return facts;
}

std::string values(std::initializer_list<double> heights) {
    std::string bytes;
    for (const double h : heights) {
        put(bytes, h);
    }
    return bytes;
}

// The same facts with one byte changed, at `at` bytes from their start.
std::string changedAt(std::string bytes, std::size_t at, char byte) {
    bytes.at(at) = byte;
    return bytes;
}

// Heights rise from 0 by 0.5, all exact in binary, so the tests can compare them with ==; the
// sixth is 2.5.
std::string heights(std::int64_t count) {
    std::string bytes;
    for (std::int64_t i = 0; i < count; ++i) {
        put(bytes, 0.5 * static_cast<double>(i));
    }
    return bytes;
}

// The tests read an empty text as success. The name "t.tif" is the one the refusals begin with.
std::string taken(const std::string& message, const ReadSettings& settings, grid::HeightGrid& grid) {
    return takeMessage(message, "t.tif", settings, grid).message();
}

TEST(RasterHelperMessage, AGridWithinTheLimitsIsTakenBitForBit) {
    const std::string message =
        frame(1, std::string(8, '\0')) + frame(3, gridFacts(2, 3, 4, 6, 2, 2)) + frame(4, heights(6));
    grid::HeightGrid grid;
    ASSERT_EQ(taken(message, ReadSettings{}, grid), "");
    EXPECT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.cols, 3);
    EXPECT_EQ(grid.sourceRows, 4);
    EXPECT_EQ(grid.rowFactor, 2);
    ASSERT_EQ(grid.heights.size(), 6u);
    EXPECT_EQ(grid.heights[5], 2.5);
    // These facts carried a default range behind a false flag, and that filler must not turn up as
    // a range.
    EXPECT_FALSE(grid.sourceRange);
    // The range of the source as the helper read it, before its reduction, for the colour bar.
    const grid::HeightGrid::SourceRange range{-0.1, 4005.07};
    // The memory limit's frame is left out this time: a message may begin with the grid.
    ASSERT_EQ(taken(frame(3, gridFacts(2, 3, 4, 6, 2, 2, {}, {}, range)) + frame(4, heights(6)),
                    ReadSettings{}, grid),
              "");
    ASSERT_TRUE(grid.sourceRange);
    EXPECT_EQ(grid.sourceRange->lowest, -0.1);
    EXPECT_EQ(grid.sourceRange->highest, 4005.07);
    EXPECT_EQ(taken(frame(2, "t.tif: not a raster that GDAL reads (why)"), ReadSettings{}, grid),
              "t.tif: not a raster that GDAL reads (why)");
}

// The largest failure the helper sends, and names that end the facts exactly, are taken whole.
TEST(RasterHelperMessage, TextsAtTheirBoundsAreTakenWhole) {
    const std::string longest(std::size_t{1} << 16, 'x');
    grid::HeightGrid grid;
    EXPECT_EQ(taken(frame(2, longest), ReadSettings{}, grid), longest);

    std::vector<std::string> files;
    ReadSettings settings;
    settings.companions = &files;
    // The empty name must keep its place in the list, and "t.prj" ends on the last byte of the
    // facts.
    const std::string message =
        frame(3, namingFiles(gridFacts(1, 2, 1, 2, 1, 1), {"t.tif", "", "t.prj"})) + frame(4, heights(2));
    ASSERT_EQ(taken(message, settings, grid), "");
    EXPECT_EQ(files, (std::vector<std::string>{"t.tif", "", "t.prj"}));
    ASSERT_EQ(grid.heights.size(), 2u);
    EXPECT_EQ(grid.heights[1], 0.5);
}

// Wrong counts and wrong bytes share one text; only a message that ends too early is called
// incomplete. The grid cut short keeps 20 bytes of its heights frame: 9 of header, one height of 8
// and 3 bytes of the next.
TEST(RasterHelperMessage, SizesBeyondTheSettingsOrTheMessageAreRefused) {
    const std::string malformed = "t.tif: the raster reader sent a malformed result";
    ReadSettings limited;
    // Both limits are 2, so the 2 x 3 grid in the table breaks them by its 3 alone, while its
    // facts agree with each other.
    limited.maxGrid = grid::GridLimit{2, 2};
    struct Case {
        const char* what;
        std::string message;
        // A reference, so the settings named in the table have to outlive it.
        const ReadSettings& settings;
        std::string said;
    };
    const ReadSettings plain;
    const Case cases[] = {
        {"more points than the model holds", frame(3, gridFacts(4096, 4096, 4096, 4096, 1, 1)), plain,
         malformed},
        {"rows beyond --max-grid", frame(3, gridFacts(2, 3, 2, 3, 1, 1)), limited, malformed},
        {"no cells", frame(3, gridFacts(0, 3, 0, 3, 1, 1)), plain, malformed},
        {"a source smaller than the grid", frame(3, gridFacts(2, 2, 1, 2, 1, 1)), plain, malformed},
        {"more heights than the grid has", frame(3, gridFacts(2, 2, 2, 2, 1, 1)) + frame(4, heights(5)),
         plain, malformed},
        {"fewer heights than the grid has", frame(3, gridFacts(2, 2, 2, 2, 1, 1)) + frame(4, heights(3)),
         plain, malformed},
        {"heights without a grid", frame(4, heights(4)), plain, malformed},
        {"a second grid",
         frame(3, gridFacts(2, 2, 2, 2, 1, 1)) + frame(3, gridFacts(2, 2, 2, 2, 1, 1)) + frame(4, heights(4)),
         plain, malformed},
        // No rows of a source of one: every other count holds, and no heights are due.
        {"no rows", frame(3, gridFacts(0, 2, 1, 2, 1, 1)) + frame(4, ""), plain, malformed},
        {"no columns", frame(3, gridFacts(2, 0, 2, 1, 1, 1)) + frame(4, ""), plain, malformed},
        {"bytes after the grid's facts", frame(3, gridFacts(2, 2, 2, 2, 1, 1) + "x") + frame(4, heights(4)),
         plain, malformed},
        {"a file name longer than the facts",
         frame(3, shortBy(2, namingFiles(gridFacts(2, 2, 2, 2, 1, 1), {"t.tif"}))) + frame(4, heights(4)),
         plain, malformed},
        // Refused on the header, before any of its bytes is waited for or kept.
        {"grid facts longer than any", header(3, (std::uint64_t{1} << 20) + 1), plain, malformed},
        {"a failure longer than any", frame(2, std::string(std::size_t{1} << 17, 'x')), plain, malformed},
        {"a frame of no known kind", frame(9, ""), plain, malformed},
        {"bytes after the result", frame(2, "t.tif: no") + "x", plain, malformed},
        // 2^33 x 2^31 cells: each count within the bound, their product wrapping to 0.
        {"source counts whose product overflows",
         frame(3, gridFacts(2, 2, std::int64_t{1} << 33, std::int64_t{1} << 31, 1, 1)) + frame(4, heights(4)),
         plain, malformed},
        {"a second memory limit", frame(1, std::string(8, '\0')) + frame(1, std::string(8, '\0')), plain,
         malformed},
        {"a memory limit after the grid",
         frame(3, gridFacts(2, 2, 2, 2, 1, 1)) + frame(1, std::string(8, '\0')), plain, malformed},
        {"a failure after the grid", frame(3, gridFacts(2, 2, 2, 2, 1, 1)) + frame(2, "t.tif: no"), plain,
         malformed},
        {"a NaN light",
         frame(3, gridFacts(2, 2, 2, 2, 1, 1, Point3{0, std::nan(""), 1})) + frame(4, heights(4)), plain,
         malformed},
        {"an infinite light",
         frame(3, gridFacts(2, 2, 2, 2, 1, 1, Point3{0, 0, -HUGE_VAL})) + frame(4, heights(4)), plain,
         malformed},
        {"a flag that is no bool",
         frame(3, changedAt(gridFacts(2, 2, 2, 2, 1, 1), 48, 2)) + frame(4, heights(4)), plain, malformed},
        {"ground units of no kind",
         frame(3, gridFacts(2, 2, 2, 2, 1, 1, {}, grid::GroundCells{1, 1, grid::GroundCells::Units{7}})) +
             frame(4, heights(4)),
         plain, malformed},
        {"a NaN source range",
         frame(3, gridFacts(2, 2, 4, 4, 2, 2, {}, {}, grid::HeightGrid::SourceRange{std::nan(""), 1})) +
             frame(4, heights(4)),
         plain, malformed},
        {"a source range whose lowest is above its highest",
         frame(3, gridFacts(2, 2, 4, 4, 2, 2, {}, {}, grid::HeightGrid::SourceRange{2, 1})) +
             frame(4, heights(4)),
         plain, malformed},
        {"an infinite height", frame(3, gridFacts(1, 2, 1, 2, 1, 1)) + frame(4, values({0.5, HUGE_VAL})),
         plain, malformed},
        {"a grid cut short", frame(3, gridFacts(2, 2, 2, 2, 1, 1)) + frame(4, heights(4)).substr(0, 20),
         plain, "t.tif: the raster reader sent an incomplete result"},
        {"nothing", "", plain, "t.tif: the raster reader sent an incomplete result"},
    };
    for (const Case& c : cases) {
        // A new grid for each case keeps one message from leaving anything behind for the next.
        grid::HeightGrid grid;
        EXPECT_EQ(taken(c.message, c.settings, grid), c.said) << c.what;
    }
}

}  // namespace
}  // namespace morvane::readers
