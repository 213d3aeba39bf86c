#include "cli/outputs/OutputGuard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/SampleFolder.h"

// Which names the run takes for one file, in process: the identity of a file is its device and
// inode, through every link, and standard input is no file of the folder.
namespace morvane::cli {
namespace {

namespace fs = std::filesystem;

// Runs in `folder` until it ends, as the tool runs in the user's folder.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path before_;
};

TEST(OutputGuard, StandardInputIsNoFileOfTheFolder) {
    const test::SampleFolder folder;
    folder.write("-", "1 2\n3 4\n");
    const InFolder in(folder.path(""));
    // A file named "-" beside the run is written when the input is standard input ...
    EXPECT_EQ(checkOutputs("-", {{"-o", "./-"}}).message(), "");
    // ... and refused when it is the input itself.
    EXPECT_EQ(checkOutputs("./-", {{"-o", "-"}, {"--write-dat", "./-"}}).message(),
              "refused: --write-dat './-' is the input './-'; nothing is written");
}

// The end of a chain of links is the file compared, whether it is there yet or not.
TEST(OutputGuard, TheFileAtTheEndOfALinkChainIsTheOneCompared) {
    const test::SampleFolder folder;
    const std::string input = folder.write("in.dat", "1 2\n3 4\n");
    fs::create_directory(folder.path("sub"));
    fs::create_symlink("b.png", folder.path("a.png"));
    fs::create_symlink("sub/c.png", folder.path("b.png"));
    fs::create_symlink("../in.dat", folder.path("sub/d.dat"));
    fs::create_symlink("sub/d.dat", folder.path("e.dat"));
    EXPECT_EQ(checkOutputs(input, {{"-o", folder.path("a.png")}, {"--write-dat", folder.path("sub/c.png")}})
                  .message(),
              "refused: -o '" + folder.path("a.png") + "' and --write-dat '" + folder.path("sub/c.png") +
                  "' are the same file; nothing is written");
    EXPECT_EQ(checkOutputs(input, {{"-o", folder.path("e.dat")}}).message(),
              "refused: -o '" + folder.path("e.dat") + "' is the input '" + input + "'; nothing is written");
    EXPECT_EQ(
        checkOutputs(input, {{"-o", folder.path("a.png")}, {"--write-dat", folder.path("c.png")}}).message(),
        "");
}

// Two file systems each number their own inodes: new files of folders that share an inode number
// on two devices (the roots of /proc and /sys, say) are two files.
TEST(OutputGuard, InodesOfTwoDevicesAreTwoFiles) {
    const char* roots[] = {"/proc", "/sys", "/dev", "/dev/shm", "/dev/pts", "/sys/fs/cgroup"};
    std::vector<std::string> pair;
    struct stat first {};
    for (const char* root : roots) {
        struct stat info {};
        if (stat(root, &info) != 0) {
            continue;
        }
        if (pair.empty()) {
            pair.push_back(root);
            first = info;
        } else if (info.st_ino == first.st_ino && info.st_dev != first.st_dev) {
            pair.push_back(root);
            break;
        }
    }
    if (pair.size() < 2) {
        GTEST_SKIP() << "no two folders of one inode number on two devices here";
    }
    EXPECT_EQ(
        checkOutputs("-", {{"-o", pair[0] + "/out.png"}, {"--write-dat", pair[1] + "/out.png"}}).message(),
        "");
    EXPECT_NE(
        checkOutputs("-", {{"-o", pair[0] + "/out.png"}, {"--write-dat", pair[0] + "/out.png"}}).message(),
        "");
}

}  // namespace
}  // namespace morvane::cli
