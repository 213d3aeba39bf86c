/*
 * Replays every golden case through runCase and compares the resulting list with the file that
 * pins it. A small case is compared entry by entry with the parsed list, a larger one through its
 * digest; either way an empty difference means a pass, and a difference becomes the failure
 * message. The other tests check what that verdict rests on: the SHA-256 function, and the
 * comparison functions on short hand-made lists. Those pass the tolerance explicitly, so both
 * modes are checked on every platform, whatever the constant below says.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/golden/GoldenFrames.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/Sha256.h"

namespace morvane::test::golden {
namespace {

// The i686 build's atan2, sin and cos (and the WebAssembly build's, from emscripten's libc) may
// differ from glibc's by an ulp, which moves a corner lying within 1e-12 of a whole pixel to the
// other side of it; elsewhere it must agree exactly.
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
constexpr bool tolerant = true;
#else
constexpr bool tolerant = false;
#endif

// A file that cannot be opened reads as an empty string, which the caller has to check for. Binary
// mode keeps the bytes as they are stored, with no translation of line ends on Windows.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the whole actual list beside the build, for a diff with the reference commit's list.
std::string writeActual(const GoldenCase& c, const std::vector<Entry>& entries) {
    // An output stream does not create missing folders, so the folder is made first; one that
    // already exists is left alone.
    std::filesystem::create_directories(MORVANE_GOLDEN_ACTUAL);
    const std::filesystem::path path = std::filesystem::path(MORVANE_GOLDEN_ACTUAL) / (c.name + ".txt");
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed out.
    std::ofstream(path, std::ios::binary) << listText(c, entries);
    return path.string();
}

}  // namespace

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name;
}

namespace {

// The fixture holds no state of its own: gtest makes a new instance for each case, which reaches
// the test through GetParam.
class GoldenFrame : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenFrame, PaintsThePinnedList) {
    const GoldenCase& c = GetParam();
    SampleFolder scratch;
    const std::vector<Entry> actual = runCase(c, MORVANE_DATA_DIR, scratch.path(""));
    const std::string text = readFile(std::filesystem::path(MORVANE_GOLDEN_DIR) / fileName(c));
    // Stops before parsing, so that a missing file is reported by name and not as a malformed
    // list.
    ASSERT_FALSE(text.empty()) << "no golden file " << fileName(c) << " in " << MORVANE_GOLDEN_DIR;
    std::vector<std::string> accepted;
    std::string error;
    std::string difference;
    if (c.small) {
        std::vector<Entry> pinned;
        ASSERT_TRUE(parseList(text, pinned, error)) << error;
        difference = compareLists(pinned, actual, tolerant, accepted);
    } else {
        Digest pinned;
        ASSERT_TRUE(parseDigest(text, pinned, error)) << error;
        difference = compareDigest(pinned, actual, tolerant, accepted);
        // A digest mismatch cannot show every value that changed, so the case is run a second time
        // with cornerDecimals on and the full list is saved for a diff. A small case needs no such
        // step, as its pinned file already holds the whole list.
        if (!difference.empty()) {
            // Again with every decimal, for a reader.
            difference += "\n  the whole actual list is in " +
                          writeActual(c, runCase(c, MORVANE_DATA_DIR, scratch.path(""), nearWhole, true)) +
                          "; morvane-golden --list DIR on the reference commit writes the pinned one";
        }
    }
    // Accepted pixels do not fail the test, but they are printed so that a tolerant run still
    // shows where it departed from the pinned list.
    for (const std::string& a : accepted) {
        std::cout << "accepted one pixel off in " << c.name << ", " << a << '\n';
    }
    EXPECT_TRUE(difference.empty()) << c.name << ": " << difference;
}

// gtest allows only letters, digits and underscores in these names and requires them to be unique.
// Case names that differ only in punctuation would clash: "a-b" and "a.b" both become "a_b".
INSTANTIATE_TEST_SUITE_P(Cases, GoldenFrame, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast is needed because isalnum is undefined for a negative
                                 // value, which a plain char may hold.
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// The last input is 1000000 bytes, exactly 15625 blocks of 64, so its padding falls in a block of
// its own. Failures print the input's length rather than the input.
TEST(Sha256, KnownDigests) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha256Hex(c.input), c.digest) << c.input.size() << " bytes";
    }
}

// A pinned frame of one fill whose corner p1 lies near a whole pixel in x natively.
std::vector<Entry> oneFill(std::int32_t p1x, std::int32_t p2y, unsigned near) {
    // The frame comes first, so the fill is always entry 1; the tests below index it by that
    // number.
    Entry frame;
    frame.line = "frame 1";
    Entry fill;
    fill.kind = Entry::Kind::Fill;
    fill.corners[0] = {10, 20};
    fill.corners[1] = {p1x, 40};
    fill.corners[2] = {50, p2y};
    fill.colour = 0x00007f00;
    fill.near = near;
    // Built last, since the line is made from the corners and colour set above.
    fill.line = fillLine(fill.corners, fill.colour);
    return {frame, fill};
}

TEST(GoldenCompare, AcceptsAPixelOffOnlyWhereMarkedNearAndOnlyWhenTolerant) {
    // Bit 2 * corner + axis, with corner 1 and axis 0 for x, gives bit 2, a mask of 4.
    constexpr unsigned p1xNear = 1u << 2;
    const struct {
        std::vector<Entry> actual;
        bool tolerant;
        bool agrees;
        std::size_t accepted;
    } cases[] = {
        {oneFill(30, 60, 0), false, true, 0},
        {oneFill(31, 60, 0), false, false, 0},  // exact builds accept nothing
        {oneFill(31, 60, 0), true, true, 1},
        {oneFill(29, 60, 0), true, true, 1},
        {oneFill(32, 60, 0), true, false, 0},  // two pixels off
        {oneFill(30, 61, 0), true, false, 0},  // a coordinate not marked near
        {oneFill(31, 61, 0), true, false, 0},
    };
    // The actual lists carry no near marks: what may differ is decided by the pinned list alone,
    // which holds p1 at x = 30 and p2 at y = 60.
    for (const auto& c : cases) {
        std::vector<std::string> accepted;
        const std::string difference = compareLists(oneFill(30, 60, p1xNear), c.actual, c.tolerant, accepted);
        EXPECT_EQ(difference.empty(), c.agrees) << c.actual[1].line << ": " << difference;
        EXPECT_EQ(accepted.size(), c.accepted) << c.actual[1].line;

        // The digest of the same list, with the near corner listed beside it.
        Digest digest;
        digest.sha256 = sha256Hex(canonicalText(oneFill(30, 60, 0)));
        digest.projectedSha256 = sha256Hex("");
        digest.entries = 2;
        // Entry 1, corner 1, axis x, pinned pixel 30. An actual 31 is put back to 30 before
        // hashing, so the digests agree; 32 is two pixels off, stays as it is and gives another
        // digest.
        digest.near.push_back(NearCorner{1, 1, 0, 30});
        accepted.clear();
        EXPECT_EQ(compareDigest(digest, c.actual, c.tolerant, accepted).empty(), c.agrees)
            << c.actual[1].line;
    }
}

TEST(GoldenCompare, NamesTheFirstDifferingTriangleWithBothValues) {
    const std::string pinnedText =
        "frame 1\nfill (1,2) (3,4) (5,6) 0x00001000\nfill (7,8) (9,10) (11,12) 0x00002000\n"
        "tri 0 0 normal 0000000000000000 0000000000000000 0000000000000000 lightCos 3ff0000000000000\n"
        "tri 1 0 normal 0000000000000000 0000000000000000 0000000000000000 lightCos 3ff0000000000000\n";
    std::vector<Entry> pinned;
    std::string error;
    ASSERT_TRUE(parseList(pinnedText, pinned, error)) << error;
    std::vector<Entry> actual;
    // Splices the text so that only the second fill changes, its last y going from 12 to 13. The
    // comparison is tolerant, yet the one-pixel step is refused because the parsed list marks no
    // coordinate as near.
    ASSERT_TRUE(parseList(pinnedText.substr(0, pinnedText.find("fill (7")) +
                              "fill (7,8) (9,10) (11,13) 0x00002000\n" +
                              pinnedText.substr(pinnedText.find("tri 0")),
                          actual, error))
        << error;
    std::vector<std::string> accepted;
    const std::string difference = compareLists(pinned, actual, true, accepted);
    // Fills are counted from 0 within the frame, and the grid position is that of the matching
    // triangle line, here "tri 1 0".
    EXPECT_NE(difference.find("fill 1 (triangle row 1, column 0)"), std::string::npos) << difference;
    EXPECT_NE(difference.find("pinned: fill (7,8) (9,10) (11,12)"), std::string::npos) << difference;
    EXPECT_NE(difference.find("actual: fill (7,8) (9,10) (11,13)"), std::string::npos) << difference;

    actual = pinned;
    // Entry 4 is the second triangle, after one frame, two fills and the first triangle. Its light
    // cosine changes from 1.0 to the next double above it, which must be reported even in a
    // tolerant comparison.
    actual[4].line =
        "tri 1 0 normal 0000000000000000 0000000000000000 0000000000000000 lightCos 3ff0000000000001";
    const std::string triangle = compareLists(pinned, actual, true, accepted);
    EXPECT_NE(triangle.find("triangle 1"), std::string::npos) << triangle;
    EXPECT_NE(triangle.find("3ff0000000000001"), std::string::npos) << triangle;
    EXPECT_TRUE(accepted.empty());

    // The projected corners' digest binds where the maths library is glibc's, and only there.
    std::vector<Entry> pinnedProjection;
    std::vector<Entry> otherProjection;
    ASSERT_TRUE(parseList(pinnedText + "projected 00\n", pinnedProjection, error)) << error;
    ASSERT_TRUE(parseList(pinnedText + "projected 01\n", otherProjection, error)) << error;
    const std::string projection = compareLists(pinnedProjection, otherProjection, false, accepted);
    EXPECT_NE(projection.find("projected corners"), std::string::npos) << projection;
    EXPECT_EQ(compareLists(pinnedProjection, otherProjection, true, accepted), "");
}

}  // namespace
}  // namespace morvane::test::golden
