#include <gdal.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ToolProcess.h"
#include "tests/support/GeoTiffSamples.h"

// The files the tool reads and writes as a careful user expects: links it may follow, the colour
// a raster's heights get in any of the forms GDAL writes, and the light it is given.
// The file's own namespace: its helpers' names stay apart from those of the files it is compiled with.
namespace morvane::files_test {
namespace {

namespace fs = std::filesystem;

class RenderFiles : public ToolRun {};

// Another user's link in a sticky world-writable folder, as in /tmp, is not followed: the run
// fails in one line before the input is read (a missing input is not even looked for), the file
// it leads to keeps its bytes, and nothing is written anywhere.
TEST_F(RenderFiles, AnotherUsersLinkInAStickySharedFolderIsNotFollowed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a link of another user is made as root";
    }
    writeFile(folder / "in.txt", hills(5, 6));
    fs::create_directory(folder / "shared");
    writeFile(folder / "precious", "root's own");
    fs::create_symlink(folder / "precious", folder / "shared/out.png");
    ASSERT_EQ(lchown((folder / "shared/out.png").c_str(), 4242, 4242), 0);
    ASSERT_EQ(chmod((folder / "shared").c_str(), 01777), 0);
    for (const char* input : {"in.txt", "absent.txt"}) {
        for (const char* option : {"-o", "--write-dat"}) {
            SCOPED_TRACE(std::string(input) + " " + option);
            const Outcome outcome = render({input, option, "shared/out.png", "--quiet"});
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(
                outcome.err,
                "morvane-render: cannot write 'shared/out.png': the symbolic link 'shared/out.png' is not "
                "followed: it is in a sticky world-writable folder and belongs to neither this user nor the "
                "folder's owner\n");
            EXPECT_EQ(readFile(folder / "precious"), "root's own");
            EXPECT_EQ(namesIn(folder / "shared"), std::vector<std::string>{"out.png"});
            EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"in.txt", "precious", "shared"}));
        }
    }
}

// A GeoTIFF of hills on a 30 m grid, and the same heights as GDAL writes them in gridded XYZ.
void writeTiffAndXyz(const fs::path& folder) {
    GDALAllRegister();
    const int rows = 20;
    const int cols = 30;
    GDALDatasetH tiff = GDALCreate(GDALGetDriverByName("GTiff"), (folder / "dem.tif").c_str(), cols, rows, 1,
                                   GDT_Float64, nullptr);
    ASSERT_NE(tiff, nullptr);
    test::placeInUtm33North(tiff, {500000, 30, 0, 4000000, 0, -30});
    std::vector<double> heights;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            heights.push_back(200 + 150 * std::sin(r * 0.3) * std::cos(c * 0.2));
        }
    }
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(tiff, 1), GF_Write, 0, 0, cols, rows, heights.data(), cols, rows,
                           GDT_Float64, 0, 0),
              CE_None);
    const char* xyz[] = {"-of", "XYZ", nullptr};
    GDALTranslateOptions* options = GDALTranslateOptionsNew(const_cast<char**>(xyz), nullptr);
    GDALDatasetH written = GDALTranslate((folder / "dem.xyz").c_str(), tiff, options, nullptr);
    ASSERT_NE(written, nullptr);
    GDALClose(written);
    GDALTranslateOptionsFree(options);
    GDALClose(tiff);
}

// Gridded XYZ is heights on the ground as a raster is: by default it takes the raster's colours,
// as the reader chose its format (by its name, by its content, from standard input), and the
// picture is the GeoTIFF's, byte for byte.
TEST_F(RenderFiles, GriddedXyzWrittenByGdalIsDrawnAsItsGeoTiff) {
    writeTiffAndXyz(folder);
    fs::copy_file(folder / "dem.xyz", folder / "dem-points");
    const Outcome tiff = render({"dem.tif", "-o", "tif.png"});
    ASSERT_EQ(tiff.status, 0) << tiff.err;
    const std::string expected = readFile(folder / "tif.png");
    for (const std::string input : {"dem.xyz", "dem-points"}) {
        SCOPED_TRACE(input);
        const Outcome plain = render({input, "-o", "xyz.png"});
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_TRUE(readFile(folder / "xyz.png") == expected);
    }
    const std::string xyz = (folder / "dem.xyz").string();
    const Outcome piped = render({"-", "-o", "piped.png"}, [xyz] {
        if (std::freopen(xyz.c_str(), "rb", stdin) == nullptr) {
            _exit(126);
        }
    });
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(readFile(folder / "piped.png") == expected);
}

// A light is drawn as its direction at any length whose square is a normal double; shorter ones
// are refused (ParseArguments tests the message).
TEST_F(RenderFiles, ALightIsDrawnAsItsDirectionOrRefused) {
    writeFile(folder / "in.txt", hills(8, 9));
    ASSERT_EQ(render({"in.txt", "-o", "unit.png", "--light", "1,1,1"}).status, 0);
    const std::string expected = readFile(folder / "unit.png");
    for (const char* light : {"1.5e-154,1.5e-154,1.5e-154", "1e150,1e150,1e150"}) {
        SCOPED_TRACE(light);
        const Outcome outcome = render({"in.txt", "-o", "scaled.png", "--light", light});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(readFile(folder / "scaled.png") == expected);
    }
    for (const char* light : {"1e-160,1e-160,1e-160", "1e-310,0,0"}) {
        SCOPED_TRACE(light);
        const Outcome outcome = render({"in.txt", "-o", "small.png", "--light", light});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_FALSE(fs::exists(folder / "small.png"));
    }
}

// Names, option values and text from files reach standard error with their control characters
// escaped: an ESC sequence in a file name cannot retitle the terminal or clear it, a newline
// cannot forge a line of its own.
TEST_F(RenderFiles, ControlCharactersNeverReachTheTerminalRaw) {
    const std::string name = "ev\x1b]0;x\x07\nil";
    const std::string shown = "ev\\033]0;x\\a\\nil";
    writeFile(folder / (name + ".txt"), "1 2\n3 x\n");
    writeFile(folder / (name + ".asc"), "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n");
    writeFile(folder / (name + ".tif"), std::string("II*\0garbage", 11));
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // empty: checked for raw control characters only
    } cases[] = {
        {{name + ".txt", "-o", "a.png"},
         1,
         "morvane-render: " + shown + ".txt:2: 'x' is not a number (value 2)\n"},
        {{name + ".txt", "-o", "a.png", "--step", "Zoom\x1b[2J=2"},
         2,
         "morvane-render: unknown operation 'Zoom\\033[2J': TranslationX, TranslationY, TranslationZ, "
         "RotateObserverAzimuth, RotateObserverElevation, RotateLightAzimuth, RotateLightElevation or Zoom\n"
         "see 'morvane-render --help'\n"},
        {{name + ".asc", "--input-format", "raster", "--max-grid", "1x2", "--relief", "as-read", "-o",
          "a.png"},
         0,
         "morvane-render: " + shown +
             ".asc: reduced 2 x 2 to 1 x 2 by averaging blocks of 2 x 1 cells\n"
             "morvane-render: nothing to draw: " +
             shown +
             ".asc gives 1 x 2 points, and a surface needs at least "
             "2 x 2; the picture is blank\n"},
        {{name + ".tif", "-o", "a.png"}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const Outcome outcome = render(c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        if (!c.err.empty()) {
            EXPECT_EQ(outcome.err, c.err);
        } else {
            EXPECT_TRUE(outcome.err.starts_with("morvane-render: " + shown + ".tif: ")) << outcome.err;
        }
        const std::string lines = outcome.err;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](char k) { return static_cast<unsigned char>(k) < 0x20 && k != '\n'; }),
                  0);
        fs::remove(folder / "a.png");
    }
}

// The text with its LF line ends made CR LF or CR alone, as Windows and old Mac programs end lines.
std::string withLineEnds(const std::string& text, const std::string& end) {
    std::string changed;
    for (const char c : text) {
        changed += c == '\n' ? end : std::string(1, c);
    }
    return changed;
}

// Text whose lines end in CR alone reads as the same lines (never as one row of every value),
// whatever the reader, whether the format comes from the name or the content, and where a CR
// ends the reader's buffer: the picture is the one of the LF text.
TEST_F(RenderFiles, LinesEndedByACarriageReturnAloneAreLines) {
    std::ostringstream wide;  // 64-byte lines: a CR is the last byte of the reader's 64 KiB buffer
    for (int r = 0; r < 1500; ++r) {
        for (int c = 0; c < 16; ++c) {
            wide << (r / 7 + c) % 10 << '.' << (r * c) % 10 << (c < 15 ? ' ' : '\n');
        }
    }
    const struct {
        const char* name;
        std::string text;
    } inputs[] = {
        {"hills.txt", hills(7, 9)},
        {"wide.txt", wide.str()},
        {"table.csv", "a,b,c\n1,2,3\n4,6,5\n7,9,8\n"},
        {"points", "x y z\n0 0 1\n1 0 2\n2 0 2\n0 1 3\n1 1 4\n2 1 1\n"},
        {"surface", "-0.8 1 0.5\n3 2\n1 2\n3 4\n5 3\n"},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        writeFile(folder / input.name, input.text);
        const Outcome lf = render({input.name, "-o", "lf.png"});
        ASSERT_EQ(lf.status, 0) << lf.err;
        for (const char* end : {"\r", "\r\n"}) {
            writeFile(folder / input.name, withLineEnds(input.text, end));
            const Outcome outcome = render({input.name, "-o", "other.png"});
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(outcome.err, lf.err);
            EXPECT_TRUE(readFile(folder / "other.png") == readFile(folder / "lf.png"));
        }
    }
}

// A number too large for a double is said to be out of range, not taken for no number; a device
// as the output is refused alike, whichever device it is.
TEST_F(RenderFiles, ValuesOutOfRangeAndDeviceOutputsAreSaidAsTheyAre) {
    writeFile(folder / "big.txt", "1 2\n3 1e400\n");
    writeFile(folder / "big.csv", "a,b\n1,2\n-1e999,4\n");
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"big.txt", "-o", "a.png"},
         "morvane-render: big.txt:2: '1e400' is out of range: beyond the largest double, 1.8e308 (value "
         "2)\n"},
        {{"big.csv", "-o", "a.png"},
         "morvane-render: big.csv:3: '-1e999' is out of range: beyond the largest double, 1.8e308 (value "
         "1)\n"},
        {{"hills.txt", "-o", "/dev/full", "--format", "png"},
         "morvane-render: cannot write '/dev/full': not a regular file (a device, FIFO or socket is not "
         "replaced)\n"},
        {{"hills.txt", "-o", "/dev/null", "--format", "png"},
         "morvane-render: cannot write '/dev/null': not a regular file (a device, FIFO or socket is not "
         "replaced)\n"},
    };
    writeFile(folder / "hills.txt", hills(4, 4));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const Outcome outcome = render(c.arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"big.csv", "big.txt", "hills.txt"}));
    }
}

// A vector picture costs memory in proportion to what it draws, not to its area: the largest SVG
// of a small grid needs no frame of pixels (16384 x 16384 of them would be 1 GiB).
TEST_F(RenderFiles, ALargeSvgOfASmallGridNeedsLittleMemory) {
    writeFile(folder / "hills.txt", hills(40, 40));
    const Outcome outcome = render({"hills.txt", "-o", "big.svg", "--size", "16384"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_LT(outcome.maxResidentKb, 100 * 1024);
    const std::string svg = readFile(folder / "big.svg");
    EXPECT_NE(svg.find("width=\"16384\" height=\"16384\""), std::string::npos);
    EXPECT_NE(svg.find("<polygon"), std::string::npos);
}

}  // namespace
}  // namespace morvane::files_test
