/*
 * Checks that an output file appears under its name whole or not at all, whether it is committed,
 * dropped, refused by the system or cut short by a signal. The tests drive AtomicFile through
 * open, write, an optional flush and commit, or all at once through writeFileAtomically, then
 * compare the target's bytes and the names in the sample folder, where a leftover temporary file
 * would show. An Error is true when something failed, so ASSERT_FALSE around a call means that it
 * succeeded. The fsync defined here shares two globals with the tests: a count of calls and the
 * errno to fail with.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/SampleFolder.h"
#include "writers/AtomicFile.h"

// The system's fsync, counted, and made to fail when a test asks: the program's own definition is
// the one the writer calls.
namespace {
// Runs on from test to test and counts failed calls too, so a test that reads it sets it to 0
// first.
int syncs = 0;
// The errno to fail with, or 0 for a real sync. It holds for all later calls until a test puts 0
// back.
int syncFailure = 0;
}  // namespace

extern "C" int fsync(int fd) {
    ++syncs;
    if (syncFailure != 0) {
        errno = syncFailure;
        return -1;
    }
    // Asks the kernel by number, since calling fsync here would only come back to this function
    // without end. syscall() returns -1 and sets errno on failure, just as fsync does.
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace morvane::writers {
namespace {

namespace fs = std::filesystem;

// The mask drops the file type and keeps the permission, set-ID and sticky bits. A failed stat
// fails the test but still returns, with the struct zeroed beforehand.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

using test::contentsOf;
using test::namesIn;

class AtomicFileTest : public ::testing::Test {
protected:
    // The name x only serves to get a path inside the sample folder, whose parent is then taken;
    // no such file is made.
    std::string folder() const { return fs::path(samples.path("x")).parent_path().string(); }

    test::SampleFolder samples;
};

TEST_F(AtomicFileTest, TheTargetIsUntouchedUntilTheCommitAndWholeAfterIt) {
    const std::string target = samples.write("out.png", "old");
    syncs = 0;
    {
        AtomicFile output;
        ASSERT_FALSE(output.open(target));
        ASSERT_FALSE(output.write("new ", 4));
        ASSERT_FALSE(output.write("bytes", 5));
        EXPECT_EQ(contentsOf(target), "old");
        EXPECT_EQ(namesIn(folder()).size(), 2u) << "the temporary file lies beside the target";
        EXPECT_EQ(syncs, 0);
        ASSERT_FALSE(output.commit());
        EXPECT_EQ(syncs, 1) << "the bytes reach the disk before the rename";
    }
    EXPECT_EQ(contentsOf(target), "new bytes");
    EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"out.png"});
}

TEST_F(AtomicFileTest, AnOutputNotCommittedLeavesTheTargetAndNoTemporaryFile) {
    const std::string target = samples.write("out.png", "old");
    {
        // Goes out of scope without a commit, so removing the temporary file falls to the
        // destructor.
        AtomicFile output;
        ASSERT_FALSE(output.open(target));
        ASSERT_FALSE(output.write("new", 3));
    }
    EXPECT_EQ(contentsOf(target), "old");
    EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"out.png"});
}

// A write the system refuses (the file size limit), a sync that fails and a rename the system
// refuses (a folder appeared at the target's name) fail with the system's reason, remove the
// temporary file and leave the target.
TEST_F(AtomicFileTest, AFailedWriteSyncOrRenameRemovesTheTemporaryFile) {
    const std::string target = samples.write("out.png", "old");
    {
        // Passing the file size limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with EFBIG instead, and that is the error read below.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit small = before;
        // Only the soft limit is lowered; the hard one stays, so the old value can be set again
        // without privileges. The system may still take the first 4 of the 14 bytes before it
        // refuses the rest.
        small.rlim_cur = 4;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        AtomicFile output;
        // Both results are kept and judged only after the old limit is back: an ASSERT that
        // returned in between would leave the 4-byte limit on for the tests that follow.
        const Error opened = output.open(target);
        const Error written = output.write("too many bytes", 14);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
        ASSERT_FALSE(opened) << opened.message();
        EXPECT_EQ(written.message(), "File too large");
        // Looked at while the output still exists, so it is the failed write that removed the
        // temporary file, not the destructor.
        EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"out.png"});
        EXPECT_EQ(output.commit().message(), "Bad file descriptor") << "nothing left to commit";
    }
    EXPECT_EQ(contentsOf(target), "old");

    syncFailure = EIO;
    const Error unsynced = writeFileAtomically(target, "new", 3);
    syncFailure = 0;
    EXPECT_EQ(unsynced.message(), "Input/output error");
    EXPECT_EQ(contentsOf(target), "old");
    EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"out.png"});

    const std::string appearing = samples.path("appearing.png");
    AtomicFile output;
    ASSERT_FALSE(output.open(appearing));
    ASSERT_FALSE(output.write("x", 1));
    // The name was free when the output was opened, so the refusal can come only at the commit:
    // rename does not put a file in a directory's place and gives EISDIR.
    fs::create_directory(appearing);
    samples.write("appearing.png/inside", "");
    EXPECT_EQ(output.commit().message(), "Is a directory");
    EXPECT_EQ(namesIn(folder()), (std::vector<std::string>{"appearing.png", "out.png"}));
}

TEST_F(AtomicFileTest, ASymbolicLinkIsWrittenThroughToItsTarget) {
    // out.png -> links/hop (relative to its own folder) -> ../real.png; and a link to a file not
    // yet there.
    const std::string real = samples.write("real.png", "old");
    fs::create_directory(samples.path("links"));
    // A relative link counts from the folder that holds it, so this one leads to real.png beside
    // out.png. Taken from out.png's folder, it would point outside the sample folder.
    fs::create_symlink("../real.png", samples.path("links/hop"));
    fs::create_symlink("links/hop", samples.path("out.png"));
    fs::create_symlink("fresh.png", samples.path("dangling.png"));
    for (const std::string name : {"out.png", "dangling.png"}) {
        SCOPED_TRACE(name);
        const std::string text = "through " + name;
        const Error error = writeFileAtomically(samples.path(name), text.data(), text.size());
        ASSERT_FALSE(error) << error.message();
        // A rename onto the link's own name would have put a plain file there, and reading it back
        // would look the same. That it is still a link shows the rename went to the file at its
        // end.
        EXPECT_TRUE(fs::is_symlink(samples.path(name)));
        EXPECT_EQ(contentsOf(samples.path(name)), text);
    }
    EXPECT_EQ(contentsOf(real), "through out.png");
    EXPECT_EQ(contentsOf(samples.path("fresh.png")), "through dangling.png");
    EXPECT_TRUE(fs::is_symlink(samples.path("links/hop")));
}

TEST_F(AtomicFileTest, WhatIsNotARegularFileIsRefusedAndLeftAsItIs) {
    fs::create_directory(samples.path("folder.png"));
    ASSERT_EQ(mkfifo(samples.path("fifo.png").c_str(), 0600), 0);
    fs::create_symlink("loop2.png", samples.path("loop1.png"));
    fs::create_symlink("loop1.png", samples.path("loop2.png"));
    const struct {
        const char* name;
        const char* message;
    } refused[] = {
        {"folder.png", "Is a directory"},
        {"fifo.png", "not a regular file (a device, FIFO or socket is not replaced)"},
        {"loop1.png", "Too many levels of symbolic links"},
        {"no-folder/out.png", "No such file or directory"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeFileAtomically(samples.path(c.name), "x", 1).message(), c.message);
    }
    // A rename could put a regular file in the FIFO's place under the same name, so the types are
    // checked as well as the names.
    EXPECT_TRUE(fs::is_directory(samples.path("folder.png")));
    EXPECT_TRUE(fs::is_fifo(samples.path("fifo.png")));
    EXPECT_EQ(namesIn(folder()),
              (std::vector<std::string>{"fifo.png", "folder.png", "loop1.png", "loop2.png"}));
}

// A new file gets the permissions of any new file (0666 less the umask), not mkstemp's private
// ones; a replaced file keeps its own.
TEST_F(AtomicFileTest, ANewFileTakesTheUmaskAndAReplacedOneKeepsItsMode) {
    // A new file under umask 022 gets 0666 less 022, which is 0644. The umask takes nothing from a
    // mode that is kept: 0755 under 077 stays 0755.
    const struct {
        mode_t umask;
        mode_t existing;  // 0: no file there yet
        mode_t expected;
    } cases[] = {
        {022, 0, 0644},    {077, 0, 0600},    {002, 0, 0664},
        {022, 0640, 0640}, {077, 0755, 0755}, {000, 0604, 0604},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string target = samples.path("out" + std::to_string(n++) + ".png");
        SCOPED_TRACE(target);
        if (c.existing != 0) {
            samples.write(fs::path(target).filename().string(), "old");
            // Set with chmod because the umask does not touch it, while it would cut the mode of a
            // file being created.
            ASSERT_EQ(chmod(target.c_str(), c.existing), 0);
        }
        // The umask belongs to the whole process, so the old one is put back before any ASSERT can
        // leave the test.
        const mode_t before = umask(c.umask);
        const Error error = writeFileAtomically(target, "new", 3);
        umask(before);
        ASSERT_FALSE(error) << error.message();
        EXPECT_EQ(modeOf(target), c.expected);
        EXPECT_EQ(contentsOf(target), "new");
    }
}

// Outputs meant to appear together: each flushed to the disk first, then each renamed.
TEST_F(AtomicFileTest, FlushedFilesTakeTheirNamesOnlyWhenCommitted) {
    const std::string picture = samples.write("out.png", "old picture");
    const std::string surface = samples.path("out.dat");
    {
        AtomicFile first;
        AtomicFile second;
        ASSERT_FALSE(first.open(picture));
        ASSERT_FALSE(second.open(surface));
        ASSERT_FALSE(first.write("new picture", 11));
        ASSERT_FALSE(second.write("surface", 7));
        // From here the count goes to 1 with the second file's flush and to 2 with the first
        // file's commit; the second file's commit adds none.
        syncs = 0;
        ASSERT_FALSE(second.flush());
        EXPECT_EQ(syncs, 1);
        EXPECT_EQ(second.write("more", 4).message(), "Bad file descriptor") << "a flushed file is closed";
        ASSERT_FALSE(first.commit());
        EXPECT_EQ(contentsOf(picture), "new picture");
        EXPECT_FALSE(fs::exists(surface));
        ASSERT_FALSE(second.commit());
        EXPECT_EQ(syncs, 2) << "a flushed file is not synced again";
        EXPECT_EQ(second.commit().message(), "Bad file descriptor") << "committed once";
    }
    EXPECT_EQ(contentsOf(surface), "surface");
    {
        // A flush alone gives no name: dropped after it, the output is removed like one never
        // flushed.
        AtomicFile dropped;
        ASSERT_FALSE(dropped.open(surface));
        ASSERT_FALSE(dropped.write("other", 5));
        ASSERT_FALSE(dropped.flush());
    }
    EXPECT_EQ(contentsOf(surface), "surface");
    EXPECT_EQ(namesIn(folder()), (std::vector<std::string>{"out.dat", "out.png"}));
}

// The table of temporary names the signal handler walks has a fixed size: an output beyond it is
// refused, never left out of it; a place is free again once its file is committed or dropped.
TEST_F(AtomicFileTest, EveryTemporaryFileIsInTheTableOrNotMade) {
    std::vector<std::unique_ptr<AtomicFile>> open;
    Error error;
    // The bound of 100 ends the loop should no refusal come. The refused output is in the vector
    // too, hence 17 objects but 16 files.
    while (!error && open.size() < 100) {
        open.push_back(std::make_unique<AtomicFile>());
        error = open.back()->open(samples.path("out" + std::to_string(open.size()) + ".png"));
    }
    EXPECT_EQ(error.message(), "too many output files open at once");
    EXPECT_EQ(open.size(), 17u);
    EXPECT_EQ(namesIn(folder()).size(), 16u) << "the refused output made no file";
    // Takes away the refused output, so that back() is the sixteenth, which is open. Its commit
    // frees the one place that the next open needs.
    open.pop_back();
    ASSERT_FALSE(open.back()->commit());
    AtomicFile again;
    EXPECT_FALSE(again.open(samples.path("again.png")));
}

// A signal ends the process with 128 + its number and removes every temporary file, flushed or
// not; the targets keep their bytes.
TEST_F(AtomicFileTest, ASignalRemovesTheTemporaryFilesAndLeavesTheTargets) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string target = samples.write("out.png", "old");
        // Done in a child because the signal ends the process. Status 1 means that a step before
        // the signal failed, 2 that the process outlived it; neither equals 128 plus the signal's
        // number.
        const int status = test::exitStatusOfChild([&] {
            removeTemporariesOnSignals();
            AtomicFile first;
            AtomicFile second;
            if (first.open(target) || first.write("new", 3) || second.open(samples.path("new.dat")) ||
                second.write("x", 1) || second.flush()) {
                return 1;
            }
            raise(signal);
            return 2;
        });
        ASSERT_EQ(status, 128 + signal) << signal;
        EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"out.png"});
        EXPECT_EQ(contentsOf(target), "old");
    }
}

// With no open before it there is no descriptor, and the error is the same as after a commit, a
// flush or a failed write.
TEST_F(AtomicFileTest, AFileNotOpenedTakesNoBytes) {
    AtomicFile output;
    EXPECT_EQ(output.write("x", 1).message(), "Bad file descriptor");
    EXPECT_EQ(output.commit().message(), "Bad file descriptor");
}

}  // namespace
}  // namespace morvane::writers
