#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/cli/ToolProcess.h"

// The raster read in a child process: what ends the child is told in one line, and nothing is
// written.
namespace morvane {
namespace {

namespace fs = std::filesystem;

const std::string tool = MORVANE_RENDER;

class RenderSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTemporaryFolder("morvane-render-sandbox");
        ASSERT_FALSE(folder.empty());
        writeFile(folder / "a.asc",
                  "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 30\n1 2 3\n4 5 6\n7 8 9\n");
    }
    void TearDown() override { fs::remove_all(folder); }

    // The tool on the grid, its reading child told by the test what to do.
    Outcome render(const std::string& childDoes) {
        return runIn(folder, tool, {"a.asc", "-o", "out.png", "--write-dat", "out.dat"},
                     [childDoes] { setenv("MORVANE_TEST_RASTER_CHILD", childDoes.c_str(), 1); });
    }

    fs::path folder;
};

TEST_F(RenderSandbox, AChildEndedByASignalIsNamedAndNothingIsWritten) {
    const Outcome outcome = render("abort");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "morvane-render: a.asc: the raster reader was ended by signal SIGABRT; nothing is drawn\n");
    EXPECT_FALSE(fs::exists(folder / "out.png"));
    EXPECT_FALSE(fs::exists(folder / "out.dat"));
}

TEST_F(RenderSandbox, TheChildsMemoryIsLimited) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    const Outcome outcome = render("allocate");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "morvane-render: a.asc: the raster reader was ended by the memory limit; nothing is drawn\n");
    EXPECT_FALSE(fs::exists(folder / "out.png"));
}

TEST_F(RenderSandbox, AChildThatReadsWellGivesTheGrid) {
    const Outcome outcome = render("");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::exists(folder / "out.png"));
    EXPECT_TRUE(fs::exists(folder / "out.dat"));
}

}  // namespace
}  // namespace morvane
