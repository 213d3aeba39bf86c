#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <fcntl.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/ToolProcess.h"
#include "tests/support/GeoTiffSamples.h"
#include "tests/support/Sha256.h"

// Rasters are read by a helper process, shut in and under limits: whatever ends it is one line
// naming the file, exit 1, nothing written. MORVANE_TEST_RASTER_CHILD makes the helper misbehave.
// The file's own namespace: its helpers' names stay apart from those of the files it is compiled with.
namespace morvane::sandbox_test {
namespace {

namespace fs = std::filesystem;

class RenderSandbox : public ToolRun {
protected:
    void SetUp() override {
        ToolRun::SetUp();
        writeFile(folder / "a.asc", asciiGrid);
    }

    // The tool on the grid, its helper told what to do wrong.
    Outcome render(const std::string& childDoes, const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments = {"a.asc",   "-o",     "out.png", "--write-dat",
                                              "out.dat", "--view", "viewer"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runIn(folder, tool, arguments,
                     [childDoes] { setenv("MORVANE_TEST_RASTER_CHILD", childDoes.c_str(), 1); });
    }
};

TEST_F(RenderSandbox, WhatEndsTheHelperIsOneLineAndNothingIsWritten) {
    struct Case {
        const char* childDoes;
        const char* said;
    };
    const Case cases[] = {
        {"segv", "reading 'a.asc' stopped: the reader crashed (signal SIGSEGV, Segmentation fault)"},
        {"spin", "reading 'a.asc' stopped: the reader ran out of its 1 s CPU time limit"},
        {"hang",
         "reading 'a.asc' stopped: the reader did not finish within 1 s (it waits on something that never "
         "comes)"},
        // The input replaced by a FIFO after it was checked: the helper may open only the file
        // checked, and says so at once.
        {"swap", "cannot read 'a.asc': the file was replaced while it was being opened"},
        // Frames without end: the second memory limit already breaks the order they come in.
        {"flood", "reading 'a.asc' stopped: the reader sent a malformed result"},
        // A whole result, then an exit status of 3: what the helper said is not taken.
        {"exit", "reading 'a.asc' stopped: the reader ended without a result (exit status 3)"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = render(c.childDoes);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(outcome.status, 1) << c.childDoes;
        EXPECT_EQ(outcome.err, "morvane-render: " + std::string(c.said) + "\n") << c.childDoes;
        EXPECT_LT(seconds, 20) << c.childDoes;
        EXPECT_FALSE(fs::exists(folder / "out.png")) << c.childDoes;
        EXPECT_FALSE(fs::exists(folder / "out.dat")) << c.childDoes;
        fs::remove(folder / "a.asc");
        fs::remove(folder / "a.asc-moved");
        writeFile(folder / "a.asc", asciiGrid);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"a.asc"}) << c.childDoes;
    }
}

// The environment widens what the helper may read only with a note: a data folder of PROJ's
// outside its installed data is read, and said; GDAL_SKIP's formats left out are named.
TEST_F(RenderSandbox, TheEnvironmentWidensTheHelpersReachOnlyWithANote) {
    const fs::path outside = outsideOf(folder);
    fs::create_directory(outside);
    writeFile(outside / "secret.txt", "secret\n");
    const std::string secret = (outside / "secret.txt").string();
    struct Case {
        std::vector<std::pair<std::string, std::string>> settings;
        int status;
        std::string said;
    };
    const Case cases[] = {
        {{{"PROJ_LIB", outside.string()}, {"MORVANE_TEST_RASTER_CHILD", "open:" + secret}},
         0,
         "morvane-render: note: PROJ_LIB names '" + outside.string() +
             "', outside GDAL's and PROJ's installed data: the raster reader may read every file in "
             "it\nopen " +
             secret + ": opened\n"},
        {{{"PROJ_LIB", "/usr/share/proj"}, {"MORVANE_TEST_RASTER_CHILD", "open:" + secret}},
         0,
         "open " + secret + ": Permission denied\n"},
        {{{"GDAL_DRIVER_PATH", outside.string()}},
         0,
         "morvane-render: note: GDAL_DRIVER_PATH is not passed to the raster reader: it names '" +
             outside.string() + "', outside GDAL's and PROJ's installed data\n"},
        {{{"GDAL_SKIP", "AAIGrid"}},
         1,
         "morvane-render: a.asc: not a raster that GDAL reads: GDAL_SKIP, set in the environment, leaves out "
         "the formats it names\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = runIn(folder, tool, {"a.asc", "-o", "out.png"}, [&c] {
            for (const auto& [name, value] : c.settings) {
                setenv(name.c_str(), value.c_str(), 1);
            }
        });
        EXPECT_EQ(outcome.status, c.status) << c.settings.front().first << outcome.err;
        EXPECT_EQ(outcome.err, c.said);
        fs::remove(folder / "out.png");
    }
}

// A raster inside a gzip file, --unpack: read by the helper, shut in, as every raster is.
TEST_F(RenderSandbox, AContainerIsReadByTheHelperToo) {
    VSILFILE* packed = VSIFOpenL(("/vsigzip/" + (folder / "a.asc.gz").string()).c_str(), "wb");
    ASSERT_NE(packed, nullptr);
    ASSERT_EQ(VSIFWriteL(asciiGrid.data(), 1, asciiGrid.size(), packed), asciiGrid.size());
    VSIFCloseL(packed);
    fs::remove(folder / "a.asc");
    const auto run = [&](const std::string& childDoes) {
        return runIn(folder, tool, {"a.asc.gz", "--unpack", "-o", "out.png"},
                     [childDoes] { setenv("MORVANE_TEST_RASTER_CHILD", childDoes.c_str(), 1); });
    };
    Outcome outcome = run("segv");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "morvane-render: reading 'a.asc.gz' stopped: the reader crashed (signal SIGSEGV, Segmentation "
              "fault)\n");
    EXPECT_FALSE(fs::exists(folder / "out.png"));
    outcome = run("open:/etc/passwd");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "open /etc/passwd: Permission denied\n");
    EXPECT_TRUE(fs::exists(folder / "out.png"));
}

TEST_F(RenderSandbox, AHelperThatNeverStopsTalkingIsStoppedOnceItHasSaidAMegabyte) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = render("chatter");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(outcome.status, 1);
    const std::string last =
        "\nmorvane-render: reading 'a.asc' stopped: the reader said more than 1 MB on "
        "standard error\n";
    EXPECT_TRUE(outcome.err.ends_with(last))
        << outcome.err.substr(outcome.err.size() - std::min<std::size_t>(200, outcome.err.size()));
    EXPECT_LE(outcome.err.size(), (std::size_t{1} << 20) + last.size());
    EXPECT_LT(seconds, 20);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"a.asc"});
}

TEST_F(RenderSandbox, TheHelpersMemoryIsLimitedToWhatTheGridNeeds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory leaves no room for a limit of the address space";
#endif
    const Outcome outcome = render("allocate", {"--max-grid", "2x2"});
    EXPECT_EQ(outcome.status, 1);
    const std::string start = "morvane-render: reading 'a.asc' stopped: the reader ran out of its ";
    ASSERT_TRUE(outcome.err.starts_with(start)) << outcome.err;
    ASSERT_TRUE(outcome.err.ends_with(" MB memory limit\n") || outcome.err.ends_with(" GB memory limit\n"))
        << outcome.err;
    const double figure = std::atof(outcome.err.c_str() + start.size());
    const double limitKb = figure * (outcome.err.ends_with(" GB memory limit\n") ? 1 << 20 : 1 << 10);
    // The helper took memory until the limit: no more than the limit was ever resident.
    EXPECT_LT(outcome.maxResidentKb, limitKb * 1.05);
    EXPECT_LT(limitKb, 2.0 * (1 << 20));
    EXPECT_FALSE(fs::exists(folder / "out.png"));
    EXPECT_FALSE(fs::exists(folder / "out.dat"));
}

TEST_F(RenderSandbox, TheHelperHasNoNetworkAndOpensOnlyTheInputAndItsCompanions) {
    Outcome outcome = render("interfaces");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "interfaces: lo\n");

    const fs::path outside = outsideOf(folder);
    fs::create_directory(outside);
    writeFile(outside / "secret.txt", "secret\n");
    writeFile(folder / "other.txt", "not the grid's\n");
    writeFile(folder / "a.prj", "PROJCS[\"WGS 84 / UTM zone 33N\"]\n");
    fs::create_symlink(outside / "secret.txt", folder / "a_link.txt");
    struct Case {
        std::string path;
        const char* result;
    };
    const Case cases[] = {
        {(outside / "secret.txt").string(), "Permission denied"},
        {"other.txt", "Permission denied"},
        {"/etc/passwd", "Permission denied"},
        {"a.prj", "opened"},
        {"a_link.txt", "Permission denied"},  // a companion's name, but a file outside the folder
    };
    for (const Case& c : cases) {
        outcome = render("open:" + c.path);
        EXPECT_EQ(outcome.status, 0) << c.path << outcome.err;
        EXPECT_EQ(outcome.err, "open " + c.path + ": " + c.result + "\n");
    }
}

// A GeoTIFF with what the helper hands over besides heights: voids (the nodata value), a scale
// and offset, a geotransform running from the north, a coordinate system in metres.
void writeGeoTiff(const fs::path& path, int rows, int cols) {
    GDALAllRegister();
    GDALDatasetH dataset =
        GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), cols, rows, 1, GDT_Float32, nullptr);
    ASSERT_NE(dataset, nullptr);
    test::placeInUtm33North(dataset, {500000, 30, 0, 4000000, 0, -30});
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    GDALSetRasterNoDataValue(band, -9999);
    GDALSetRasterScale(band, 0.5);
    GDALSetRasterOffset(band, 100);
    std::vector<float> values(static_cast<std::size_t>(rows * cols));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            values[static_cast<std::size_t>(r * cols + c)] =
                (r * 7 + c * 3) % 11 == 0 ? -9999.0f : static_cast<float>(r * r % 37 + c * 2 + (r ^ c) % 5);
        }
    }
    EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, cols, rows, values.data(), cols, rows, GDT_Float32, 0, 0),
              CE_None);
    GDALClose(dataset);
}

TEST(RenderSandboxRead, AReadThroughTheHelperGivesTheFramesAndSurfaceOfTheReaderInProcess) {
    const fs::path folder = makeTemporaryFolder("morvane-render-sandbox-read");
    ASSERT_FALSE(folder.empty());
    writeGeoTiff(folder / "t.tif", 61, 47);
    struct Case {
        std::vector<std::string> arguments;
        const char* pictureSha256;
        const char* surfaceSha256;
    };
    // As the tool wrote them when it read rasters in its own process (the reduced one by the
    // averaged reduced read, whose last bits differ from a mean of the whole grid), pinned again
    // when the shaping stopped padding grids to a square, the first view turned them north away,
    // the relief was fitted to the grid's slopes and terrain hinged at sea level, and again (the
    // reduced one's colours) when its map came to span the cells' range as read, not the blocks'.
    const Case cases[] = {
        {{"t.tif", "--size", "200", "-o", "t.png", "--write-dat", "t.dat"},
         "cb3c6003ebae78f7ea35b1eb3753c2fae06a60bae82cdb4db4feba388460f405",
         "927e10f9e8a63023508ee59fd304e3e971f638340f826b815b2b95cce02c340d"},
        {{"t.tif", "--size", "200", "--max-grid", "20x15", "-o", "t.png", "--write-dat", "t.dat"},
         "7f0193cc0811512a5969b98482bd17e488e4faad6b3faa0643687431011d1618",
         "411affa93b73384e04bc25f2166666b5b545cebe54a531b1fbe61de5d94afaa8"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = runIn(folder, tool, c.arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(test::sha256Hex(readFile(folder / "t.png")), c.pictureSha256) << c.arguments[3];
        EXPECT_EQ(test::sha256Hex(readFile(folder / "t.dat")), c.surfaceSha256) << c.arguments[3];
    }
    fs::remove_all(folder);
}

// The tool run with its standard error in a pipe, to see when its helper has started.
TEST_F(RenderSandbox, ASignalEndsTheHelperWithTheTool) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(err[1], 2);
            if (chdir(folder.c_str()) != 0) {
                _exit(127);
            }
            setenv("MORVANE_TEST_RASTER_CHILD", "wait", 1);
            execute(tool, {"a.asc", "-o", "out.png", "--write-dat", "out.dat"});
        }
        close(err[1]);
        // The helper says "waiting PID" once it waits; the tool passes it on.
        std::string said;
        char buffer[256];
        while (said.find('\n') == std::string::npos) {
            struct pollfd fd = {err[0], POLLIN, 0};
            ASSERT_EQ(poll(&fd, 1, 20000), 1) << said;
            const ssize_t n = read(err[0], buffer, sizeof buffer);
            ASSERT_GT(n, 0) << said;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        ASSERT_TRUE(said.starts_with("waiting ")) << said;
        const pid_t helper = std::atoi(said.c_str() + 8);
        const int helperFd = static_cast<int>(syscall(SYS_pidfd_open, helper, 0));
        ASSERT_GE(helperFd, 0);
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << signal;
        // The helper is gone too, at once.
        struct pollfd ended = {helperFd, POLLIN, 0};
        EXPECT_EQ(poll(&ended, 1, 5000), 1) << signal;
        close(helperFd);
        close(err[0]);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"a.asc"}) << signal;
    }
}

}  // namespace
}  // namespace morvane::sandbox_test
