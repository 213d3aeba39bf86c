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

namespace morvane::readers {
namespace {

namespace fs = std::filesystem;

class RasterCompanionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "morvane-companions-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    void write(const std::string& name) { std::ofstream(folder / name) << "x\n"; }

    fs::path folder;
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
