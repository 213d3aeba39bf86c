#include <cpl_conv.h>
#include <fcntl.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/ToolProcess.h"

// The files GDAL may open beside a raster: only regular files of a sane size are let through, and
// the tool refuses the input before GDAL looks into the folder.
namespace morvane {
namespace {

namespace fs = std::filesystem;

class RenderCompanions : public ToolRun {
protected:
    fs::path outside() const { return outsideOf(folder); }

    // The tool on the input in the folder; a run that waits on a companion is ended by the alarm.
    Outcome render(const fs::path& in, const std::string& input) {
        return runIn(in, tool, {input, "--input-format", "raster", "-o", "out.png"}, [] { alarm(20); });
    }
};

TEST_F(RenderCompanions, AFifoNamedLikeAnyCompanionIsRefusedWithoutWaitingOnIt) {
    struct Case {
        const char* input;
        const char* companion;
        const char* beside = nullptr;  // a regular file there too
    };
    // An overview or a mask beside the raster is a dataset with companions of its own.
    for (const Case& c :
         {Case{"t.tif", "t.tif.ovr"}, Case{"t.tif", "t.aux"}, Case{"t.tif", "t.tif.msk"},
          Case{"t.tif", "t.rpb"}, Case{"t.tif", "t.imd"}, Case{"t.tif", "t_rpc.txt"},
          Case{"t.tif", "t.tif.aux.xml"}, Case{"t.tif", "T.TIF.OVR"}, Case{"a.asc", "a.prj"},
          Case{"a.asc", "a.asc.ovr"}, Case{"e.img", "e.rrd"}, Case{"e.img", "e.ige"}, Case{"t.tif", "t.tfw"},
          Case{"t.tif", "T.TIFW"}, Case{"t.tif", "t.wld"}, Case{"t.tif", "t.rpc"},
          Case{"t.tif", "t.tif.ovr.aux.xml", "t.tif.ovr"}, Case{"t.tif", "t.tif.msk.ovr", "t.tif.msk"}}) {
        const fs::path in = folder / c.companion;
        fs::create_directory(in);
        writeFile(in / c.input, asciiGrid);
        if (c.beside != nullptr) {
            writeFile(in / c.beside, asciiGrid);
        }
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

TEST_F(RenderCompanions, FilesThatOnlyShareTheStemAreNoCompanions) {
    writeFile(folder / "dem.asc", asciiGrid);
    ASSERT_EQ(mkfifo((folder / "dem.pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder / "dem.csv").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder / "DEM_notes.xml").c_str(), 0600), 0);
    writeFile(folder / "dem_profile.txt", "");
    fs::resize_file(folder / "dem_profile.txt", 2 << 20);
    fs::create_symlink("/dev/zero", folder / "dem.asc.bak");
    // Names an overview would bring, without the overview.
    ASSERT_EQ(mkfifo((folder / "dem.asc.ovr.aux.xml").c_str(), 0600), 0);
    const Outcome outcome = render(folder, "dem.asc");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(fs::exists(folder / "out.png"));
}

// A 2 x 2 GeoTIFF with a mask beside it, t.tif.msk.
void writeMaskedGeoTiff(const fs::path& path) {
    GDALAllRegister();
    CPLSetConfigOption("GDAL_TIFF_INTERNAL_MASK", "NO");
    GDALDatasetH dataset =
        GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 2, 2, 1, GDT_Float32, nullptr);
    ASSERT_NE(dataset, nullptr);
    float heights[4] = {1, 2, 3, 4};
    EXPECT_EQ(
        GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, 2, 2, heights, 2, 2, GDT_Float32, 0, 0),
        CE_None);
    ASSERT_EQ(GDALCreateDatasetMaskBand(dataset, GMF_PER_DATASET), CE_None);
    unsigned char mask[4] = {255, 0, 255, 255};
    EXPECT_EQ(GDALRasterIO(GDALGetMaskBand(GDALGetRasterBand(dataset, 1)), GF_Write, 0, 0, 2, 2, mask, 2, 2,
                           GDT_Byte, 0, 0),
              CE_None);
    GDALClose(dataset);
    CPLSetConfigOption("GDAL_TIFF_INTERNAL_MASK", nullptr);
}

TEST_F(RenderCompanions, ACompanionThatLinksIntoAnotherFolderIsRefused) {
    fs::create_directory(outside());
    writeMaskedGeoTiff(folder / "t.tif");
    ASSERT_TRUE(fs::exists(folder / "t.tif.msk"));
    fs::rename(folder / "t.tif.msk", outside() / "m.msk");
    fs::create_symlink(outside() / "m.msk", folder / "t.tif.msk");
    writeFile(folder / "a.asc", asciiGrid);
    writeFile(outside() / "utm.prj", "PROJCS[\"WGS 84 / UTM zone 33N\"]\n");
    fs::create_symlink("../" + outside().filename().string() + "/utm.prj", folder / "a.prj");
    struct Case {
        const char* input;
        const char* companion;
        std::string target;
    };
    for (const Case& c : {Case{"t.tif", "t.tif.msk", (outside() / "m.msk").string()},
                          Case{"a.asc", "a.prj", "../" + outside().filename().string() + "/utm.prj"}}) {
        const Outcome outcome = render(folder, c.input);
        EXPECT_EQ(outcome.status, 1) << c.input;
        EXPECT_EQ(outcome.err, "morvane-render: cannot read '" + std::string(c.input) +
                                   "': its companion './" + c.companion + "' is a link to '" + c.target +
                                   "', outside its folder; only files in the input's own folder are read\n");
        EXPECT_FALSE(fs::exists(folder / "out.png")) << c.input;
    }

    // A link that stays in the folder is read, through whatever path it takes.
    fs::remove(folder / "a.prj");
    writeFile(folder / "utm33.prj", "PROJCS[\"WGS 84 / UTM zone 33N\"]\n");
    fs::create_symlink("../" + folder.filename().string() + "/utm33.prj", folder / "a.prj");
    const Outcome outcome = render(folder, "a.asc");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::exists(folder / "out.png"));
}

TEST_F(RenderCompanions, ADescriptorsNameReadsTheFileItHasOpen) {
    writeFile(folder / "a.asc", asciiGrid);
    ASSERT_EQ(render(folder, "a.asc").status, 0);
    const std::string picture = readFile(folder / "out.png");
    ASSERT_FALSE(picture.empty());
    struct Case {
        const char* name;
        int fd;
    };
    for (const Case& c : {Case{"/dev/fd/7", 7}, Case{"/proc/self/fd/7", 7}, Case{"/dev/stdin", 0}}) {
        fs::remove(folder / "out.png");
        const Outcome outcome =
            runIn(folder, tool, {c.name, "--input-format", "raster", "-o", "out.png"}, [fd = c.fd] {
                const int opened = open("a.asc", O_RDONLY);
                if (opened < 0 || dup2(opened, fd) != fd) {
                    _exit(126);
                }
            });
        EXPECT_EQ(outcome.status, 0) << c.name;
        EXPECT_EQ(outcome.err, "") << c.name;
        EXPECT_EQ(readFile(folder / "out.png"), picture) << c.name;
    }

    // A failure names the descriptor as it was given.
    writeFile(folder / "b.asc", "ncols 3\nnrows 3\n");
    const Outcome outcome = runIn(folder, tool, {"/dev/fd/7", "--input-format", "raster", "-o", "b.png"}, [] {
        const int opened = open("b.asc", O_RDONLY);
        if (opened < 0 || dup2(opened, 7) != 7) {
            _exit(126);
        }
    });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.err.starts_with("morvane-render: /dev/fd/7: ")) << outcome.err;
    EXPECT_EQ(outcome.err.find("/proc/self/fd"), std::string::npos) << outcome.err;
}

// The tool's run, safe to start from several threads: its exit status and standard error.
struct Finished {
    int status = -1;
    std::string err;
};

Finished spawnIn(const fs::path& folder, const std::vector<std::string>& arguments,
                 std::vector<std::string> environment) {
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    Finished run;
    char buffer[4096];
    for (ssize_t n; failed == 0 && (n = read(err[0], buffer, sizeof buffer)) > 0;) {
        run.err.append(buffer, static_cast<std::size_t>(n));
    }
    close(err[0]);
    int status = 0;
    if (failed == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

// A companion link swapped between a file in the folder and /etc while the helper opens it: the
// helper never gets to read anything under /etc. Each run is the tool reading a small grid whose
// helper then tries /etc/passwd.
TEST_F(RenderCompanions, ACompanionLinkSwappedToEtcNeverLetsTheHelperIn) {
    writeFile(folder / "a.asc", asciiGrid);
    writeFile(folder / "inside.prj", "PROJCS[\"WGS 84 / UTM zone 33N\"]\n");
    fs::create_symlink("inside.prj", folder / "a.prj");
    const pid_t swapper = fork();
    if (swapper == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        for (;;) {
            symlink("/etc", "swap-out");
            rename("swap-out", "a.prj");
            symlink("inside.prj", "swap-in");
            rename("swap-in", "a.prj");
        }
    }
    ASSERT_GT(swapper, 0);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    environment.emplace_back("MORVANE_TEST_RASTER_CHILD=open:/etc/passwd");
    constexpr int runners = 4;
    constexpr int runsEach = 250;
    std::atomic<int> escapes{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < runners; ++t) {
        threads.emplace_back([&, t] {
            const std::string out = "out" + std::to_string(t) + ".png";
            for (int i = 0; i < runsEach; ++i) {
                const Finished run = spawnIn(folder, {"a.asc", "-o", out}, environment);
                escapes += run.err.find("open /etc/passwd: opened") != std::string::npos ? 1 : 0;
                failures += run.err.find("open /etc/passwd: Permission denied") == std::string::npos ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    EXPECT_EQ(escapes.load(), 0) << "of " << runners * runsEach << " runs";
    EXPECT_EQ(failures.load(), 0) << "runs where the helper did not try /etc/passwd";
}

}  // namespace
}  // namespace morvane
