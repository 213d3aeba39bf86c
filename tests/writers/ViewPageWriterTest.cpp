#include "tests/support/HeightGridText.h"
#include "writers/ViewPageWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <utility>

namespace morvane::writers {
namespace {

// The page's decoding of pageBytes, as viewer.js does it on the element's text.
std::vector<unsigned char> fromPage(const std::string& text) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0x1B) {
            byte = static_cast<unsigned char>(static_cast<unsigned char>(text.at(++i)) - 0x40);
        }
        bytes.push_back(byte);
    }
    return bytes;
}

using test::gridOf;

// Every byte value, in runs and alone, comes back; the text holds none of the characters the HTML
// parser changes or ends a script at.
TEST(ViewPageWriter, PageBytesCarryEveryByteAndNoneTheParserChanges) {
    std::vector<unsigned char> bytes;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b) {
            bytes.push_back(static_cast<unsigned char>(b));
        }
    }
    bytes.insert(bytes.end(), {'<', '/', 's', 'c', 'r', 'i', 'p', 't', '>', 0x1B, 0x1B, 0x40, '\r', '\n', 0});
    const std::string text = pageBytes(bytes.data(), bytes.size());
    EXPECT_EQ(text.find('<'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(fromPage(text), bytes);
    EXPECT_LE(text.size(), bytes.size() + bytes.size() / 16);
    EXPECT_EQ(pageBytes(nullptr, 0), "");
}

// The light, the counts, then the heights, little-endian, every double bit for bit (signed zero,
// the smallest subnormal, the largest finite); deflated only when that is smaller.
TEST(ViewPageWriter, SurfaceBytesAreTheDoublesExactlyDeflatedWhenSmaller) {
    std::mt19937_64 random(7);
    std::vector<double> noise(64);
    for (double& h : noise) {
        const std::uint64_t bits = random() & 0x7FEFFFFFFFFFFFFFULL;  // finite, any mantissa
        std::memcpy(&h, &bits, sizeof h);
    }
    noise[0] = -0.0;
    noise[1] = std::numeric_limits<double>::denorm_min();
    noise[2] = std::numeric_limits<double>::max();
    const struct {
        const char* what;
        grid::HeightGrid grid;
        bool deflated;
    } cases[] = {
        {"a plane of one height deflates", gridOf(16, 16, std::vector<double>(256, 0.1)), true},
        {"random doubles stay raw", gridOf(8, 8, noise), false},
        // Rows before columns: 3 x 5 read as 5 x 3 would turn the page's surface.
        {"a grid of more columns than rows", gridOf(3, 5, std::vector<double>(15, 0.25)), true},
        {"no heights: the light alone, whose doubles share bytes", gridOf(0, 0, {}), true},
    };
    for (const auto& c : cases) {
        const ViewPage page{&c.grid, {-0.8, 1, 1.0 / 3}, 750, "green", {}, {}, {}, false};
        std::vector<unsigned char> bytes;
        bool deflated = !c.deflated;
        ASSERT_FALSE(surfaceBytes(page, bytes, deflated)) << c.what;
        EXPECT_EQ(deflated, c.deflated) << c.what;
        std::vector<unsigned char> raw(32 + c.grid.heights.size() * sizeof(double));
        if (deflated) {
            uLongf size = raw.size();
            ASSERT_EQ(uncompress(raw.data(), &size, bytes.data(), bytes.size()), Z_OK) << c.what;
            ASSERT_EQ(size, raw.size()) << c.what;
        } else {
            ASSERT_EQ(bytes.size(), raw.size()) << c.what;
            raw = bytes;
        }
        EXPECT_EQ(std::memcmp(raw.data(), &page.light, 3 * sizeof(double)), 0) << c.what;
        const std::uint32_t counts[2] = {static_cast<std::uint32_t>(c.grid.rows),
                                         static_cast<std::uint32_t>(c.grid.cols)};
        EXPECT_EQ(std::memcmp(raw.data() + 24, counts, sizeof counts), 0) << c.what;
        const std::vector<unsigned char> heights(raw.begin() + 32, raw.end());
        const auto* asRead = reinterpret_cast<const unsigned char*>(c.grid.heights.data());
        EXPECT_TRUE(std::equal(heights.begin(), heights.end(), asRead,
                               asRead + c.grid.heights.size() * sizeof(double)))
            << c.what;
    }
}

// A page of an input other than a surface data file: a cell without data goes as NaN, which the
// page leaves out as the picture does, the other heights exactly; and the page is told to paint
// the underside grey, which a page of a surface data file never is.
TEST(ViewPageWriter, APageOfAnotherInputCarriesItsVoidsAndGreyUnderside) {
    grid::HeightGrid grid = gridOf(2, 2, {1.5, -2, -2, 4});
    grid.voids = {0, 1, 0, 0};
    const ViewPage page{&grid, {0, 1, 0}, 750, "green", {}, {}, {}, false};
    std::vector<unsigned char> bytes;
    bool deflated = false;
    ASSERT_FALSE(surfaceBytes(page, bytes, deflated));
    double heights[4];
    std::vector<unsigned char> raw(32 + sizeof heights);
    uLongf size = raw.size();
    if (deflated) {
        ASSERT_EQ(uncompress(raw.data(), &size, bytes.data(), bytes.size()), Z_OK);
    } else {
        raw = bytes;
    }
    ASSERT_EQ(raw.size(), 32 + sizeof heights);
    std::memcpy(heights, raw.data() + 32, sizeof heights);
    EXPECT_EQ(heights[0], 1.5);
    EXPECT_TRUE(std::isnan(heights[1]));
    EXPECT_EQ(heights[2], -2);
    EXPECT_EQ(heights[3], 4);

    std::string document;
    ViewPage grey = page;
    grey.greyUnderside = true;
    ASSERT_FALSE(viewPageDocument("<!--morvane-surface-->", grey, document));
    EXPECT_NE(document.find("data-steps=\"\" data-underside=\"grey\" data-encoding="), std::string::npos);
    ASSERT_FALSE(viewPageDocument("<!--morvane-surface-->", page, document));
    EXPECT_EQ(document.find("data-underside"), std::string::npos);
}

// The page's program addresses at most 2 GB of heights at once: a larger grid is refused, before any
// height is read, with the way to reduce it.
TEST(ViewPageWriter, AGridBeyondThePagesHeapIsRefused) {
    grid::HeightGrid grid;
    grid.rows = 20000;
    grid.cols = 20000;
    const ViewPage page{&grid, {0, 1, 0}, 750, "green", {}, {}, {}, false};
    std::vector<unsigned char> bytes;
    bool deflated = false;
    const Error error = surfaceBytes(page, bytes, deflated);
    ASSERT_TRUE(error);
    EXPECT_NE(error.message().find("20000 x 20000; reduce it with --max-grid"), std::string::npos)
        << error.message();
}

// The block takes the marker's place with the counts, the frame size, the colours and the steps;
// a template without the marker, or with two, is refused.
TEST(ViewPageWriter, TheDocumentPutsTheSurfaceAtTheMarker) {
    const grid::HeightGrid grid = gridOf(2, 3, {1, 2, 3, 4, 5, 6});
    const ViewPage page{&grid, {0, 1, 0}, 1000, "terrain", {{40020, 3}, {40023, 0}, {501, -2}},
                        {},    {},        false};
    std::string document;
    ASSERT_FALSE(viewPageDocument("<body>A<!--morvane-surface-->B</body>", page, document));
    EXPECT_EQ(document.rfind("<body>A<script type=\"application/x-morvane-surface\" id=\"morvane-surface\" "
                             "data-size=\"1000\" data-colour=\"terrain\" "
                             "data-steps=\"40020:3 40023:0 501:-2\" data-encoding=\"",
                             0),
              0u)
        << document;
    EXPECT_NE(document.find("</script>B</body>"), std::string::npos);
    EXPECT_EQ(document.find("<!--morvane-surface-->"), std::string::npos);
    for (const char* pageTemplate : {"<body></body>", "<!--morvane-surface--><!--morvane-surface-->"}) {
        const Error error = viewPageDocument(pageTemplate, page, document);
        ASSERT_TRUE(error) << pageTemplate;
        EXPECT_NE(error.message().find("must hold <!--morvane-surface--> once"), std::string::npos);
    }
}

// MORVANE_VIEWER_PAGE names the template; one that is missing says the page is not built, and
// nothing is written.
TEST(ViewPageWriter, TheTemplateNamedByTheEnvironment) {
    const auto folder = std::filesystem::temp_directory_path() / ("view-page-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string templatePath = (folder / "viewer.html").string();
    std::ofstream(templatePath) << "<html><!--morvane-surface--></html>";
    const grid::HeightGrid grid = gridOf(2, 2, {1, 2, 3, 4});
    const ViewPage page{&grid, {0, 1, 0}, 750, "green", {}, {}, {}, false};
    const std::string output = (folder / "view.html").string();

    setenv("MORVANE_VIEWER_PAGE", templatePath.c_str(), 1);
    ASSERT_FALSE(writeViewPage(output, page));
    std::ifstream written(output, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("<html><script type=\"application/x-morvane-surface\"", 0), 0u);
    std::filesystem::remove(output);

    setenv("MORVANE_VIEWER_PAGE", (folder / "missing.html").c_str(), 1);
    const Error error = writeViewPage(output, page);
    unsetenv("MORVANE_VIEWER_PAGE");
    ASSERT_TRUE(error);
    EXPECT_EQ(error.message().rfind("the viewer page is not built: ", 0), 0u) << error.message();
    EXPECT_FALSE(std::filesystem::exists(output));
    std::filesystem::remove_all(folder);
}

}  // namespace
// The page is found beside the program as the install lays them out, whatever the prefix, and a
// program reached through dots or doubled slashes finds the same page.
TEST(ViewPageWriter, ThePageBesideTheProgram) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/morvane-render", "/usr/share/morvane/viewer.html"},
        {"/home/ann/.local/bin/morvane-render", "/home/ann/.local/share/morvane/viewer.html"},
        {"/opt/m//bin/./morvane-render", "/opt/m/share/morvane/viewer.html"},
        {"/work/build/native/cli/morvane-render", "/work/build/native/share/morvane/viewer.html"},
        {"/morvane-render", "/share/morvane/viewer.html"},
    };
    for (const auto& [program, page] : cases) {
        EXPECT_EQ(installedViewerPage(program), page) << program;
    }
}

// The file name goes into an attribute whatever its bytes: quotes, '<', '&', spaces, control
// characters and UTF-8 come out as %XX, which the page decodes back.
TEST(ViewPageWriter, TheNameIsCarriedPercentEncoded) {
    const std::pair<std::string, std::string> cases[] = {
        {"surf40.dat", "surf40.dat"},
        {"a b\"<c>&d'.csv", "a%20b%22%3Cc%3E%26d%27.csv"},
        {"line\nbreak\x1b.txt", "line%0Abreak%1B.txt"},
        {"h\xC3\xB6he.dat", "h%C3%B6he.dat"},
        {"", ""},
    };
    for (const auto& [name, encoded] : cases) {
        EXPECT_EQ(percentEncoded(name), encoded) << name;
    }
    const grid::HeightGrid grid = gridOf(2, 2, {1, 2, 3, 4});
    ViewPage page{&grid, {0, 1, 0}, 750, "green", {}, {}, {}, false};
    page.name = "x\"y.dat";
    std::string document;
    ASSERT_FALSE(viewPageDocument("<!--morvane-surface-->", page, document));
    EXPECT_NE(document.find(" data-name=\"x%22y.dat\">"), std::string::npos) << document.substr(0, 200);
}

}  // namespace morvane::writers
