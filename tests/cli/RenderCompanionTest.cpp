#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/ToolProcess.h"

// The files GDAL may open beside a raster: only regular files of a sane size are let through, and
// the tool refuses the input before GDAL looks into the folder.
namespace morvane {
namespace {

namespace fs = std::filesystem;

const std::string tool = MORVANE_RENDER;

const std::string asciiGrid =
    "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 30\n1 2 3\n4 5 6\n7 8 9\n";

class RenderCompanions : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTemporaryFolder("morvane-render-companions");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override { fs::remove_all(folder); }

    // The tool on the input in the folder; a run that waits on a companion is ended by the alarm.
    Outcome render(const fs::path& in, const std::string& input) {
        return runIn(in, tool, {input, "--input-format", "raster", "-o", "out.png"}, [] { alarm(20); });
    }

    fs::path folder;
};

TEST_F(RenderCompanions, AFifoNamedLikeAnyCompanionIsRefusedWithoutWaitingOnIt) {
    struct Case {
        const char* input;
        const char* companion;
    };
    for (const Case& c : {Case{"t.tif", "t.tif.ovr"}, Case{"t.tif", "t.aux"}, Case{"t.tif", "t.tif.msk"},
                          Case{"t.tif", "t.rpb"}, Case{"t.tif", "t.imd"}, Case{"t.tif", "t_rpc.txt"},
                          Case{"t.tif", "t.tif.aux.xml"}, Case{"t.tif", "T.TIF.OVR"}, Case{"a.asc", "a.prj"},
                          Case{"a.asc", "a.asc.ovr"}, Case{"e.img", "e.rrd"}, Case{"e.img", "e.ige"}}) {
        const fs::path in = folder / c.companion;
        fs::create_directory(in);
        writeFile(in / c.input, asciiGrid);
        ASSERT_EQ(mkfifo((in / c.companion).c_str(), 0600), 0);
        const Outcome outcome = render(in, c.input);
        EXPECT_EQ(outcome.status, 1) << c.companion;
        EXPECT_EQ(outcome.err, "morvane-render: cannot read '" + std::string(c.input) +
                                   "': its companion './" + c.companion +
                                   "' is a FIFO, not a regular file\n");
        EXPECT_FALSE(fs::exists(in / "out.png")) << c.companion;
    }
}

TEST_F(RenderCompanions, ALinkToADeviceOrAnOversizedProjectionIsRefused) {
    writeFile(folder / "a.asc", asciiGrid);
    fs::create_symlink("/dev/zero", folder / "a.prj");
    Outcome outcome = render(folder, "a.asc");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "morvane-render: cannot read 'a.asc': its companion './a.prj' is a link to a device, not a "
              "regular file\n");

    fs::remove(folder / "a.prj");
    writeFile(folder / "a.prj", "PROJCS[\"WGS 84 / UTM zone 33N\"]\n");
    fs::resize_file(folder / "a.prj", 2 << 20);
    outcome = render(folder, "a.asc");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "morvane-render: cannot read 'a.asc': its companion './a.prj' is a file of 2097152 "
              "bytes, more than any real one (at most 1048576)\n");
    EXPECT_FALSE(fs::exists(folder / "out.png"));

    // A projection of a real size, and names that only share the first letters, are read as before.
    fs::resize_file(folder / "a.prj", 100);
    ASSERT_EQ(mkfifo((folder / "ab.prj").c_str(), 0600), 0);
    outcome = render(folder, "a.asc");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::exists(folder / "out.png"));
}

}  // namespace
}  // namespace morvane
