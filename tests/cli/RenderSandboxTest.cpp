#include <cpl_conv.h>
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
#include <vector>

#include "tests/cli/ToolProcess.h"
#include "tests/support/Sha256.h"

// Rasters are read by a helper process, shut in and under limits: whatever ends it is one line
// naming the file, exit 1, nothing written. MORVANE_TEST_RASTER_CHILD makes the helper misbehave.
namespace morvane {
namespace {

namespace fs = std::filesystem;

const std::string tool = MORVANE_RENDER;
const std::string asciiGrid =
    "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 30\n1 2 3\n4 5 6\n7 8 9\n";

class RenderSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTemporaryFolder("morvane-render-sandbox");
        ASSERT_FALSE(folder.empty());
        writeFile(folder / "a.asc", asciiGrid);
    }
    void TearDown() override {
        fs::remove_all(folder.parent_path() / (folder.filename().string() + "-outside"));
        fs::remove_all(folder);
    }

    // The tool on the grid, its helper told what to do wrong.
    Outcome render(const std::string& childDoes, const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments = {"a.asc", "-o", "out.png", "--write-dat", "out.dat"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runIn(folder, tool, arguments,
                     [childDoes] { setenv("MORVANE_TEST_RASTER_CHILD", childDoes.c_str(), 1); });
    }

    fs::path folder;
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
        EXPECT_EQ(entries(folder), std::vector<std::string>{"a.asc"}) << c.childDoes;
    }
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

    const fs::path outside = folder.parent_path() / (folder.filename().string() + "-outside");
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
    double transform[6] = {500000, 30, 0, 4000000, 0, -30};
    GDALSetGeoTransform(dataset, transform);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 32633);
    GDALSetSpatialRef(dataset, srs);
    OSRDestroySpatialReference(srs);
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
    // averaged reduced read, whose last bits differ from a mean of the whole grid), the relief
    // fitted to the grid's slopes, terrain hinged at sea level.
    const Case cases[] = {
        {{"t.tif", "--size", "200", "-o", "t.png", "--write-dat", "t.dat"},
         "f85c65e1d6a7bfae4c65c65a0664167feb29f1248460b337ad88ce5b1b690899",
         "fecf1555275bd12f546e885443a26290f9b1b0b487274d426a0c4758504a5f78"},
        {{"t.tif", "--size", "200", "--max-grid", "20x15", "-o", "t.png", "--write-dat", "t.dat"},
         "3679332779a71596fce2afd25f72d26c2436b889be7f3576f1d275860ce752f2",
         "8ac6ef9318fd68a36dea34104cb52cead5e3b7dcb19220e1b664c845ce2e143c"},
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
        EXPECT_EQ(entries(folder), std::vector<std::string>{"a.asc"}) << signal;
    }
}

}  // namespace
}  // namespace morvane
