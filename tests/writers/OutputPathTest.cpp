#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/SampleFolder.h"
#include "writers/AtomicFile.h"

// The file's own namespace: its helpers' names stay apart from those of the files it is compiled with.
namespace morvane::writers::output_path_test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t otherUser = 4242;
constexpr gid_t otherGroup = 4343;

using test::contentsOf;
using test::namesIn;

class OutputPathTest : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return samples.path(name); }
    test::SampleFolder samples;
};

// A link in a sticky world-writable folder (as /tmp) is followed only when it is the caller's or
// the folder's owner's, as the kernel's protected_symlinks rule has it; a refused one leaves
// every file as it was, makes none where it points and leaves no temporary file.
TEST_F(OutputPathTest, ALinkInAStickySharedFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "links and folders of another user are made as root";
    }
    const struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        const char* output;  // in the folder "shared"
        bool followed;
    } cases[] = {
        {"another user's link in a sticky shared folder", 01777, 0, otherUser, "out.png", false},
        {"another user's link to a folder, on the way", 01777, 0, otherUser, "to-folder/out.png", false},
        {"the caller's own link", 01777, 0, 0, "out.png", true},
        {"the folder owner's link", 01777, otherUser, otherUser, "out.png", true},
        {"a folder that is not sticky", 0777, 0, otherUser, "out.png", true},
        {"a sticky folder only its owner writes", 01755, 0, otherUser, "out.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shared = path("shared");
        fs::remove_all(shared);
        fs::remove_all(path("private"));
        fs::create_directory(shared);
        fs::create_directory(path("private"));
        const fs::path victim = path("private/out.png");
        std::ofstream(victim) << "root's file";
        const bool viaFolder = std::string(c.output).starts_with("to-folder/");
        const fs::path link = shared / (viaFolder ? "to-folder" : "out.png");
        fs::create_symlink(viaFolder ? path("private") : victim, link);
        fs::create_symlink(path("private/new.png"), shared / "dangling.png");
        for (const fs::path& made : {link, shared / "dangling.png"}) {
            ASSERT_EQ(lchown(made.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
        }
        ASSERT_EQ(chown(shared.c_str(), c.folderOwner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);

        const Error written = writeFileAtomically((shared / c.output).string(), "new", 3);
        const Error dangling = writeFileAtomically((shared / "dangling.png").string(), "new", 3);
        if (c.followed) {
            EXPECT_FALSE(written) << written.message();
            EXPECT_FALSE(dangling) << dangling.message();
            EXPECT_EQ(contentsOf(victim), "new");
            EXPECT_EQ(namesIn(path("private")), (std::vector<std::string>{"new.png", "out.png"}));
        } else {
            EXPECT_EQ(written.message(), "the symbolic link '" + link.string() +
                                             "' is not followed: it is in a sticky world-writable folder "
                                             "and belongs to neither this user nor the folder's owner");
            EXPECT_TRUE(dangling);
            EXPECT_EQ(contentsOf(victim), "root's file");
            EXPECT_EQ(namesIn(path("private")), std::vector<std::string>{"out.png"});
        }
        EXPECT_EQ(namesIn(shared), (std::vector<std::string>{"dangling.png", link.filename().string()}));
    }
}

// The replacement keeps the owner and group where the caller can give them (root can) and the
// permission bits, less set-user-ID and set-group-ID.
TEST_F(OutputPathTest, AReplacedFileKeepsItsOwnerAndModeButNoSetIdBits) {
    const struct {
        mode_t before;
        mode_t after;
    } modes[] = {{06755, 0755}, {04700, 0700}, {02750, 0750}, {01777, 01777}};
    const bool root = geteuid() == 0;
    for (const auto& m : modes) {
        SCOPED_TRACE(m.before);
        const std::string target = samples.write("tool", "old");
        if (root) {
            ASSERT_EQ(chown(target.c_str(), otherUser, otherGroup), 0);
        }
        ASSERT_EQ(chmod(target.c_str(), m.before), 0);
        const Error error = writeFileAtomically(target, "new", 3);
        ASSERT_FALSE(error) << error.message();
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, m.after);
        EXPECT_EQ(info.st_uid, root ? otherUser : geteuid());
        EXPECT_EQ(info.st_gid, root ? otherGroup : getegid());
        EXPECT_EQ(contentsOf(target), "new");
    }
}

// The output's folder renamed while the file is written: the temporary file goes with it, and is
// removed from it when the output is dropped, committed or ended by a signal.
TEST_F(OutputPathTest, TheTemporaryFileFollowsItsFolderWhenTheFolderIsRenamed) {
    fs::create_directory(path("out"));
    {
        AtomicFile dropped;
        ASSERT_FALSE(dropped.open(path("out/a.png")));
        ASSERT_FALSE(dropped.write("x", 1));
        fs::rename(path("out"), path("moved"));
    }
    EXPECT_TRUE(namesIn(path("moved")).empty());
    {
        AtomicFile committed;
        ASSERT_FALSE(committed.open(path("moved/a.png")));
        ASSERT_FALSE(committed.write("x", 1));
        fs::rename(path("moved"), path("out"));
        ASSERT_FALSE(committed.commit());
    }
    EXPECT_EQ(namesIn(path("out")), std::vector<std::string>{"a.png"});
    EXPECT_EQ(contentsOf(path("out/a.png")), "x");

    const int status = test::exitStatusOfChild([&] {
        removeTemporariesOnSignals();
        AtomicFile output;
        if (output.open(path("out/b.png")) || output.write("x", 1) ||
            rename(path("out").c_str(), path("moved").c_str()) != 0) {
            return 1;
        }
        raise(SIGTERM);
        return 2;
    });
    ASSERT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(namesIn(path("moved")), std::vector<std::string>{"a.png"});
}

// A chain of links is followed as far as the system follows one (40 links), to the file at its
// end, whether that is there yet or not; one link more is a loop.
TEST_F(OutputPathTest, AChainOfLinksIsFollowedToItsLastHop) {
    for (const int links : {1, 40, 41}) {
        const test::SampleFolder folder;
        for (int i = 0; i < links; ++i) {
            fs::create_symlink(i + 1 < links ? "l" + std::to_string(i + 1) : "end.png",
                               folder.path("l" + std::to_string(i)));
        }
        std::string resolved;
        bool exists = true;
        const Error error = resolveOutput(folder.path("l0"), resolved, exists);
        if (links <= 40) {
            EXPECT_EQ(error.message(), "") << links;
            EXPECT_EQ(resolved, folder.path("end.png")) << links;
            EXPECT_FALSE(exists) << links;
        } else {
            EXPECT_EQ(error.message(), std::strerror(ELOOP)) << links;
        }
    }
}

}  // namespace
}  // namespace morvane::writers::output_path_test
