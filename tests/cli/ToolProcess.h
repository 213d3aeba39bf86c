#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/SampleFolder.h"

// Running the render tool as a user runs it: a subprocess in a folder of its own.
namespace morvane {

// The render tool the tests run, as the build made it.
inline const std::string tool = MORVANE_RENDER;

struct Outcome {
    int status = -1;  // the exit status; -1 when the process did not exit by itself (a signal)
    std::string out;
    std::string err;
    long maxResidentKb = 0;  // the largest resident set the process had
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Matrix text of a small grid of hills, rows x cols heights.
inline std::string hills(int rows, int cols) {
    std::ostringstream text;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            text << std::sin(r * 0.3) * std::cos(c * 0.2) * 5 << (c + 1 < cols ? " " : "\n");
        }
    }
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// In a child process: becomes the program with the arguments, or exits with 127.
[[noreturn]] inline void execute(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Runs a program in the folder, with its standard output and error caught in files beside it.
// `inChild` runs in the child just before the program starts (limits, signal settings).
inline Outcome runIn(const std::filesystem::path& folder, const std::string& program,
                     const std::vector<std::string>& arguments, const std::function<void()>& inChild = {}) {
    const std::filesystem::path outPath = folder.parent_path() / (folder.filename().string() + ".out");
    const std::filesystem::path errPath = folder.parent_path() / (folder.filename().string() + ".err");
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* out = std::freopen(outPath.c_str(), "w", stdout);
        std::FILE* err = std::freopen(errPath.c_str(), "w", stderr);
        if (out == nullptr || err == nullptr || chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        if (inChild) {
            inChild();
        }
        execute(program, arguments);
    }
    Outcome outcome;
    int status = 0;
    struct rusage usage {};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        if (WIFEXITED(status)) {
            outcome.status = WEXITSTATUS(status);
        }
        outcome.maxResidentKb = usage.ru_maxrss;
    }
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return outcome;
}

using test::namesIn;

// A new empty folder under the system's temporary folder, named from the prefix.
inline std::filesystem::path makeTemporaryFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

// The folder beside a run's folder, for what a test puts out of the run's reach; the test removes it.
inline std::filesystem::path outsideOf(const std::filesystem::path& folder) {
    return folder.parent_path() / (folder.filename().string() + "-outside");
}

// The smallest raster the tests give GDAL: an ESRI ASCII grid of 3 x 3 cells of 30 m.
inline const std::string asciiGrid =
    "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 30\n1 2 3\n4 5 6\n7 8 9\n";

// A test that runs the render tool in a new empty folder of its own, removed after the test with
// the folder beside it (outsideOf) where the test made one.
class ToolRun : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTemporaryFolder("morvane-render-test");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        if (!folder.empty()) {
            std::filesystem::remove_all(outsideOf(folder));
            std::filesystem::remove_all(folder);
        }
    }

    Outcome render(const std::vector<std::string>& arguments, const std::function<void()>& inChild = {}) {
        return runIn(folder, tool, arguments, inChild);
    }

    std::filesystem::path folder;
};

}  // namespace morvane
