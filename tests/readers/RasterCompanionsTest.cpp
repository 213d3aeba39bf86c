#include "readers/raster/RasterCompanions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/SampleFolder.h"

namespace morvane::readers {
namespace {

namespace fs = std::filesystem;

class RasterCompanionsTest : public ::testing::Test {
protected:
    void write(const std::string& name) { samples.write(name, "x\n"); }

    test::SampleFolder samples;
    const fs::path folder = samples.folder();
};

// Only GDAL's own names, in any case, and only regular files, are held: nothing else in the folder
// is let through to the helper.
TEST_F(RasterCompanionsTest, OnlyTheFilesGdalOpensBesideTheRasterAreHeld) {
    for (const char* name :
         {"t.tif", "t.tfw", "T.TIF.AUX.XML", "t_profile.txt", "t.csv", "t.tif.bak", "tt.prj", "other.prj"}) {
        write(name);
    }
    fs::create_directory(folder / "t.prj");
    fs::create_symlink("t.tfw", folder / "t.wld");
    RasterCompanions companions;
    ASSERT_FALSE(companions.open((folder / "t.tif").string()));
    EXPECT_GE(companions.folder(), 0);
    std::vector<std::string> names;
    for (const Companion& companion : companions.files()) {
        names.push_back(fs::path(companion.name).filename().string());
        struct stat held {};
        struct stat named {};
        ASSERT_EQ(fstat(companion.fd, &held), 0);
        ASSERT_EQ(stat(companion.name.c_str(), &named), 0);
        EXPECT_EQ(held.st_ino, named.st_ino) << companion.name;
        EXPECT_EQ(companion.size, 2) << companion.name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"T.TIF.AUX.XML", "t.tfw", "t.wld"}));
}

// What is refused among the files GDAL would open, each named in full: anything but a regular
// file (a FIFO is never opened for real, so never waited on), a link out of the folder, a text
// larger than any real one; and what is no companion, or a regular file, is let through.
TEST_F(RasterCompanionsTest, EachCompanionIsCheckedAsOpen) {
    const std::string textBound = std::to_string(1 << 20);
    struct Case {
        const char* name;
        const char* kind;  // fifo, device, outside, text (of `size` bytes)
        std::size_t size;
        std::string said;  // after "its companion 'FOLDER/NAME' is ", empty when it is let through
    };
    const Case cases[] = {
        {"t.prj", "fifo", 0, "a FIFO, not a regular file"},
        {"t_rpc.txt", "fifo", 0, "a FIFO, not a regular file"},
        {"t.tifw", "fifo", 0, "a FIFO, not a regular file"},
        {"t.tif.aux.xml", "device", 0, "a link to a device, not a regular file"},
        {"t.tfw", "outside", 0,
         "a link to '/etc/hostname', outside its folder; only files in the input's own folder are read"},
        {"T.PRJ", "text", (std::size_t{1} << 20) + 1,
         "a file of " + std::to_string((1 << 20) + 1) + " bytes, more than any real one (at most " +
             textBound + ")"},
        {"t.prj", "text", std::size_t{1} << 20, ""},
        {"t.rrd", "text", (std::size_t{1} << 20) + 1, ""},  // overviews, of any size
        // The overview's own companions count only beside an overview.
        {"t.tif.ovr.aux.xml", "fifo", 0, ""},
        {"t.tiff", "fifo", 0, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        fs::create_directory(folder);
        write("t.tif");
        const fs::path companion = folder / c.name;
        const std::string kind = c.kind;
        if (kind == "fifo") {
            ASSERT_EQ(mkfifo(companion.c_str(), 0600), 0);
        } else if (kind == "device") {
            fs::create_symlink("/dev/null", companion);
        } else if (kind == "outside") {
            fs::create_symlink("/etc/hostname", companion);
        } else {
            std::ofstream(companion) << std::string(c.size, 'x');
        }
        const std::string input = (folder / "t.tif").string();
        const Error error = checkRasterCompanions(input);
        EXPECT_EQ(error.message(), c.said.empty() ? ""
                                                  : "cannot read '" + input + "': its companion '" +
                                                        companion.string() + "' is " + c.said)
            << c.name;
    }
}

TEST_F(RasterCompanionsTest, TheFolderMustStillHoldTheInputOpen) {
    write("t.tif");
    write("u.tif");
    const int input = ::open((folder / "t.tif").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    RasterCompanions companions;
    EXPECT_FALSE(companions.open((folder / "t.tif").string(), input));
    fs::rename(folder / "u.tif", folder / "t.tif");
    const Error replaced = companions.open((folder / "t.tif").string(), input);
    EXPECT_EQ(replaced.message(), "cannot read '" + (folder / "t.tif").string() +
                                      "': the file was replaced while it was being opened");
    ::close(input);
}

TEST_F(RasterCompanionsTest, ADescriptorsNameIsToldFromAFileOfAFolder) {
    fs::create_directory(folder / "fd");
    write("fd/3");
    fs::create_symlink("/dev/stdin", folder / "in.tif");
    fs::create_symlink("/dev/null", folder / "null.tif");
    struct Case {
        std::string name;
        bool descriptor;
    };
    const Case cases[] = {
        {"/dev/fd/0", true},
        {"/proc/self/fd/0", true},
        {"/proc/thread-self/fd/0", true},
        {"/dev/stdin", true},
        {(folder / "in.tif").string(), true},  // a link to one
        {"/dev/null", false},
        {(folder / "null.tif").string(), false},
        {"/proc/self/fdinfo/0", false},
        {(folder / "fd" / "3").string(), false},  // a folder named fd elsewhere
        {"t.tif", false},
        {(folder / "missing" / "t.tif").string(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesDescriptor(c.name), c.descriptor) << c.name;
    }
}

TEST(RasterCompanionsNames, WhatTheHelperSaidOfItsDescriptorIsSaidOfTheNameGiven) {
    std::vector<std::string> files = {"/proc/self/fd/3", "/proc/self/fd/30"};
    const Error said =
        givenName(Error("/proc/self/fd/3: not a raster (/proc/self/fd/3 is empty, /proc/self/fd/30 too)"),
                  "/proc/self/fd/3", "/dev/fd/7", &files);
    EXPECT_EQ(said.message(), "/dev/fd/7: not a raster (/dev/fd/7 is empty, /proc/self/fd/30 too)");
    EXPECT_EQ(files, (std::vector<std::string>{"/dev/fd/7", "/proc/self/fd/30"}));
    EXPECT_FALSE(givenName(Error{}, "/proc/self/fd/3", "/dev/fd/7", nullptr));
}

}  // namespace
}  // namespace morvane::readers
