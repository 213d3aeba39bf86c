#include <gdal.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/ToolProcess.h"

// Outputs that must never replace the input or one another, the order the outputs appear in, and
// what a signal during a write leaves: the tool as a user runs it.
namespace morvane {
namespace {

namespace fs = std::filesystem;

// Every file of the folder with its bytes, links as "-> target": what a refused run must leave.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            files[name] = "(folder)";
        } else {
            files[name] = readFile(entry.path());
        }
    }
    return files;
}

using RenderOutputGuard = ToolRun;

TEST_F(RenderOutputGuard, AnOutputThatIsTheInputOrAnotherOutputIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string grid = hills(4, 4);
    const auto text = [&grid](const char* name) {
        return [&grid, name](const fs::path& folder) { writeFile(folder / name, grid); };
    };
    const Case cases[] = {
        {"the input's own name",
         text("same.svg"),
         {"same.svg", "-o", "same.svg"},
         "refused: -o 'same.svg' is the input 'same.svg'"},
        {"a link to the input",
         [&](const fs::path& folder) {
             writeFile(folder / "in.txt", grid);
             fs::create_symlink("in.txt", folder / "link.png");
         },
         {"in.txt", "-o", "link.png"},
         "refused: -o 'link.png' is the input 'in.txt'"},
        {"a hard link to the input",
         [&](const fs::path& folder) {
             writeFile(folder / "in.txt", grid);
             fs::create_hard_link(folder / "in.txt", folder / "other.png");
         },
         {"in.txt", "-o", "other.png"},
         "refused: -o 'other.png' is the input 'in.txt'"},
        {"the surface file is the input",
         [](const fs::path& folder) { writeFile(folder / "s.dat", "-0.8 1 0.5\n2 2\n1 2\n3 4\n"); },
         {"s.dat", "--write-dat", "s.dat", "--max-grid", "4x4"},
         "refused: --write-dat 's.dat' is the input 's.dat'"},
        {"the input through another path",
         [&](const fs::path& folder) {
             writeFile(folder / "in.txt", grid);
             fs::create_directory(folder / "sub");
         },
         {"in.txt", "--write-dat", "./sub/../in.txt"},
         "refused: --write-dat './sub/../in.txt' is the input 'in.txt'"},
        {"two outputs name one new file",
         text("in.txt"),
         {"in.txt", "--write-dat", "b.png", "-o", "b.png"},
         "refused: -o 'b.png' and --write-dat 'b.png' are the same file"},
        {"two outputs, one through a link to a new file",
         [&](const fs::path& folder) {
             writeFile(folder / "in.txt", grid);
             fs::create_symlink("new.svg", folder / "l.svg");
         },
         {"in.txt", "-o", "l.svg", "--write-dat", "./new.svg"},
         "refused: -o 'l.svg' and --write-dat './new.svg' are the same file"},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        fs::create_directory(folder);
        c.make(folder);
        const auto before = snapshot(folder);
        const Outcome outcome = render(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.what;
        EXPECT_EQ(outcome.err, "morvane-render: " + c.message + "; nothing is written\n") << c.what;
        EXPECT_EQ(snapshot(folder), before) << c.what;
    }
}

TEST_F(RenderOutputGuard, DistinctOutputsBesideTheInputAreWritten) {
    // Not refused: two new files of one folder, files of the input's name in another folder.
    writeFile(folder / "in.txt", hills(5, 6));
    fs::create_directory(folder / "out");
    for (const std::vector<std::string>& outputs : {std::vector<std::string>{"in.png", "in.dat"},
                                                    std::vector<std::string>{"out/in.png", "out/in.txt"}}) {
        const Outcome outcome =
            render({"in.txt", "-o", outputs[0], "--write-dat", outputs[1], "--relief", "as-read"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(fs::is_regular_file(folder / outputs[0]));
        EXPECT_EQ(readFile(folder / outputs[1]).substr(0, 15), "-0.8 1 0.5\n5 6\n");
    }
}

// An ESRI ASCII grid with its .prj beside it, which GDAL reads with it.
void writeGridWithProjection(const fs::path& folder) {
    writeFile(folder / "a.asc", asciiGrid);
    writeFile(folder / "a.prj", "PROJCS[\"WGS 84 / UTM zone 33N\"]\n");
}

TEST_F(RenderOutputGuard, AnOutputThatIsACompanionOfTheRasterIsRefused) {
    writeGridWithProjection(folder);
    fs::create_symlink("a.prj", folder / "p.svg");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"a.asc", "--write-dat", "a.prj", "-o", "a.png"},
          std::vector<std::string>{"a.asc", "-o", "p.svg"}}) {
        const auto before = snapshot(folder);
        const Outcome outcome = render(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments[2];
        const std::string option = arguments[1];
        EXPECT_EQ(outcome.err, "morvane-render: refused: " + option + " '" + arguments[2] +
                                   "' is './a.prj', a file the raster 'a.asc' reads; nothing is written\n");
        EXPECT_EQ(snapshot(folder), before);
    }
}

TEST_F(RenderOutputGuard, TheSurfaceFileAppearsOnlyWhenThePictureIsWritten) {
    writeFile(folder / "in.txt", hills(4, 5));
    writeFile(folder / "old.dat", "earlier");
    fs::create_directory(folder / "folder.png");
    for (const char* picture : {"folder.png", "missing/x.svg", "folder.png/../missing/y.svg"}) {
        for (const char* dat : {"new.dat", "old.dat"}) {
            const auto before = snapshot(folder);
            const Outcome outcome = render({"in.txt", "--write-dat", dat, "-o", picture});
            EXPECT_EQ(outcome.status, 1) << picture;
            EXPECT_EQ(outcome.err.rfind(std::string("morvane-render: cannot write '") + picture + "': ", 0),
                      0u)
                << outcome.err;
            EXPECT_EQ(snapshot(folder), before) << picture << " " << dat;
        }
    }
}

// A run started without waiting for it.
pid_t start(const fs::path& folder, const std::vector<std::string>& arguments) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0 || std::freopen("/dev/null", "w", stderr) == nullptr) {
            _exit(127);
        }
        execute(tool, arguments);
    }
    return pid;
}

int temporariesIn(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        count += entry.path().filename().string().starts_with(".morvane-render-") ? 1 : 0;
    }
    return count;
}

TEST_F(RenderOutputGuard, ASignalDuringALongWriteRemovesTheTemporariesAndLeavesTheOldOutputs) {
    writeFile(folder / "in.txt", hills(30, 30));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        writeFile(folder / "old.webp", "earlier picture");
        writeFile(folder / "old.dat", "earlier surface");
        // Hundreds of frames: the animation's temporary file lives for seconds; the surface file's
        // temporary waits beside it until the picture is done.
        const pid_t pid = start(folder, {"in.txt", "--write-dat", "old.dat", "-o", "old.webp", "--size",
                                         "200", "--animate", "--step", "RotateObserverAzimuth=1000"});
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (temporariesIn(folder) < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(temporariesIn(folder), 2) << "signal " << signal;
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"in.txt", "old.dat", "old.webp"}));
        EXPECT_EQ(readFile(folder / "old.webp"), "earlier picture");
        EXPECT_EQ(readFile(folder / "old.dat"), "earlier surface");
    }
}

TEST_F(RenderOutputGuard, ASignalTheRunWasStartedIgnoringStaysIgnored) {
    writeFile(folder / "in.txt", hills(30, 30));
    // nohup's way: SIGHUP ignored before the program starts; a hang-up during the write changes
    // nothing, and the run ends by itself with its picture.
    writeFile(folder / "old.gif", "earlier");
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGHUP, SIG_IGN);
        if (chdir(folder.c_str()) != 0 || std::freopen("/dev/null", "w", stderr) == nullptr) {
            _exit(127);
        }
        execl(tool.c_str(), tool.c_str(), "in.txt", "-o", "old.gif", "--size", "200", "--animate", "--step",
              "RotateObserverAzimuth=300", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (temporariesIn(folder) < 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGHUP);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(readFile(folder / "old.gif"), "earlier");
}

// A GeoTIFF of one row of values whose scale is set: GDAL writes it.
void writeScaledTiff(const fs::path& path, const std::vector<double>& values, double scale, double offset) {
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    ASSERT_NE(driver, nullptr);
    const int cols = 3;
    const int rows = static_cast<int>(values.size()) / cols;
    GDALDatasetH dataset = GDALCreate(driver, path.c_str(), cols, rows, 1, GDT_Float64, nullptr);
    ASSERT_NE(dataset, nullptr);
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    EXPECT_EQ(GDALSetRasterScale(band, scale), CE_None);
    EXPECT_EQ(GDALSetRasterOffset(band, offset), CE_None);
    std::vector<double> copy(values);
    EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, cols, rows, copy.data(), cols, rows, GDT_Float64, 0, 0),
              CE_None);
    GDALClose(dataset);
}

TEST_F(RenderOutputGuard, NothingIsSilent) {
    // A scale that overflows a cell names the first such cell, in the raster's own rows and columns.
    writeScaledTiff(folder / "over.tif", {1, 2, 3, 4, 1e300, 6, 7, 1e301, 9}, 1e10, 0);
    Outcome outcome = render({"over.tif", "-o", "over.png", "--write-dat", "over.dat"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "morvane-render: over.tif: the band's scale 1e+10 and offset 0 make the height of row 2, "
              "column 2 overflow\n");
    writeScaledTiff(folder / "offset.tif", {1, 2, 3, -1.7e308, 5, 6}, 1, -1.7e308);
    outcome = render({"offset.tif", "-o", "offset.png"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "morvane-render: offset.tif: the band's scale 1 and offset -1.7e+308 make the height of row 2, "
              "column 1 overflow\n");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"offset.tif", "over.tif"}));

    // A flat surface is drawn, and said once.
    writeFile(folder / "zeros.txt", "0 0 0\n0 0 0\n");
    writeFile(folder / "level.dat", "-0.8 1 0.5\n2 2\n3.5 3.5 3.5 3.5\n");
    outcome = render({"zeros.txt", "-o", "zeros.png"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "morvane-render: zeros.txt: the surface is flat: every height is 0\n");
    EXPECT_TRUE(fs::is_regular_file(folder / "zeros.png"));
    outcome = render({"level.dat", "--write-dat", "level2.dat"});
    EXPECT_EQ(outcome.err, "morvane-render: level.dat: the surface is flat: every height is 3.5\n");
    outcome = render({"zeros.txt", "--max-grid", "1x3", "-o", "one.png"});  // one row: nothing to draw only
    EXPECT_EQ(outcome.err.find("flat"), std::string::npos) << outcome.err;

    // GDAL's own reason when no driver takes a file.
    writeFile(folder / "noise.bin", std::string(300, '\x7f'));
    outcome = render({"noise.bin", "--input-format", "raster", "-o", "noise.png"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "morvane-render: noise.bin: not a raster that GDAL reads (`./noise.bin' not recognized as a "
              "supported file format.)\n");
}

}  // namespace
}  // namespace morvane
