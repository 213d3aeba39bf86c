#include "readers/InputFormat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "readers/InputFile.h"
#include "tests/support/SampleFolder.h"

namespace morvane::readers {
namespace {

namespace fs = std::filesystem;

class ChooseInputFormat : public testing::Test {
protected:
    // The format chosen for a file of that name and text, and that the file is left at its start.
    InputFormat chosen(const std::string& name, const std::string& text,
                       InputFormat asked = InputFormat::Automatic) {
        const std::string path = folder.write(name, text);
        InputFile input;
        const Error error = input.open(path);
        EXPECT_FALSE(error) << error.message();
        const InputFormat format = chooseInputFormat(asked, input);
        EXPECT_EQ(std::ftell(input.get()), 0) << name;
        return format;
    }

    test::SampleFolder folder;
};

TEST_F(ChooseInputFormat, ByExtensionInAnyCaseBeforeContent) {
    const std::string matrix = "1 2\n3 4\n";
    EXPECT_EQ(chosen("a.dat", matrix), InputFormat::SurfaceFile);
    EXPECT_EQ(chosen("a.DAT", matrix), InputFormat::SurfaceFile);
    EXPECT_EQ(chosen("a.csv", "0 1 0\n2 2\n1 2\n3 4\n"), InputFormat::Csv);
    EXPECT_EQ(chosen("a.Txt", "0 1 0\n2 2\n1 2\n3 4\n"), InputFormat::MatrixText);
    EXPECT_EQ(chosen("a.txt", std::string("\0\1\2", 3)), InputFormat::MatrixText);
    EXPECT_EQ(chosen("a.dat.tif", matrix), InputFormat::MatrixText);  // by content: the last extension
    EXPECT_EQ(chosen("a.XYZ", matrix), InputFormat::Xyz);
    // Gridded XYZ is known by its content whatever the name, but for a surface data file's.
    const std::string xyz = "0 0 1\n1 0 2\n2 0 3\n0 1 4\n";
    EXPECT_EQ(chosen("a.txt", xyz), InputFormat::Xyz);
    EXPECT_EQ(chosen("a.csv", xyz), InputFormat::Xyz);
    EXPECT_EQ(chosen("a.dat", xyz), InputFormat::SurfaceFile);
}

TEST_F(ChooseInputFormat, AskedForWinsOverExtensionAndContent) {
    EXPECT_EQ(chosen("a.dat", "1 2\n3 4\n", InputFormat::Raster), InputFormat::Raster);
    EXPECT_EQ(chosen("a.csv", "1,2\n", InputFormat::MatrixText), InputFormat::MatrixText);
    EXPECT_EQ(chosen("a", "0 1 0\n2 2\n1 2\n3 4\n", InputFormat::Csv), InputFormat::Csv);
}

TEST_F(ChooseInputFormat, ByContent) {
    struct Case {
        std::string text;
        InputFormat format;
    };
    const Case cases[] = {
        // Three numbers, then two whole numbers: a surface data file.
        {"0 1 0\n2 2\n1 2\n3 4\n", InputFormat::SurfaceFile},
        {"-0.8 1 .5e0\n+2 2\n", InputFormat::SurfaceFile},
        {"# light\n\n0 1 0 # x y z\n2\t2\r\n", InputFormat::SurfaceFile},
        {"\xEF\xBB\xBF"
         "0 1 0\n2 2\n",
         InputFormat::SurfaceFile},
        {"0 1 0\n2 2", InputFormat::SurfaceFile},              // the whole file, without a last line end
        {"0 1 0\r2 2\r1 2\r3 4\r", InputFormat::SurfaceFile},  // lines ended by a CR alone
        // Counts that are not whole, a comma, another count of numbers: matrix text.
        {"0 1 0\n2.5 2\n", InputFormat::MatrixText},
        {"0 1 0\n2,2\n", InputFormat::MatrixText},
        {"0,1,0\n2 2\n", InputFormat::MatrixText},
        {"0 1 0\n2 2 2\n", InputFormat::MatrixText},
        {"1 2\n3 4\n", InputFormat::MatrixText},
        {"1e999 2\n", InputFormat::MatrixText},  // out of range is still a number
        {"5\n", InputFormat::MatrixText},
        // A header of names with commas, then numbers: CSV.
        {"x,y\n1,2\n", InputFormat::Csv},
        {"x,y\n# note\n1,2\n", InputFormat::Csv},
        // pandas' headers: the column numbers, over an index column or alone; semicolons; NA.
        {",0,1\n0,1.5,2.5\n", InputFormat::Csv},
        {",a,b\n0,1.5,2.5\n", InputFormat::Csv},
        {"0,1,2\n1.5,2,3\n", InputFormat::Csv},
        {"a;b\n1;2\n", InputFormat::Csv},
        {"x,y\n1,NA\n", InputFormat::Csv},
        {"1 NA\n", InputFormat::MatrixText},
        // Gridded XYZ: three numbers a line, x and y on a grid, one of them repeating.
        {"0 0 1\n1 0 2\n2 0 3\n0 1 4\n", InputFormat::Xyz},
        {"x,y,z\n10,5,1\n10,7.5,1\n12,5,1\n12,7.5,1\n", InputFormat::Xyz},
        {"X;Y;Z\n0;0;1\n1;0;2\n2;0;3\n3;0;4", InputFormat::Xyz},
        {"0 0 1\r1 0 2\r2 0 3\r0 1 4\r", InputFormat::Xyz},
        {"x,y\r1,2\r", InputFormat::Csv},
        // ... and not: no repeat, a point twice, too few lines, a fourth column, off the grid.
        {"1 2 3\n4 5 6\n7 8 9\n10 11 12\n", InputFormat::MatrixText},
        {"0 0 1\n0 0 2\n1 0 3\n1 1 4\n", InputFormat::MatrixText},
        {"0 0 1\n1 0 2\n2 0 3\n", InputFormat::MatrixText},
        {"0 0 1 1\n1 0 2 1\n2 0 3 1\n0 1 4 1\n", InputFormat::MatrixText},
        {"0 0 1\n1 0 2\n2.5 0 3\n0 1 4\n", InputFormat::MatrixText},
        // Anything else: a raster for GDAL.
        {"x y\n1 2\n", InputFormat::Raster},  // a header without commas
        {"x,y\nz,w\n", InputFormat::Raster},
        {"x,y\n", InputFormat::Raster},
        {"", InputFormat::Raster},
        {"# only a comment\n", InputFormat::Raster},
        {std::string("II*\0", 4), InputFormat::Raster},
        {"1 2\n3 \x01\n", InputFormat::Raster},  // a control character: binary
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chosen("input", c.text), c.format) << c.text;
    }
}

TEST_F(ChooseInputFormat, OnlyTheHeadIsRead) {
    // The head is 4096 bytes: a line whose end lies beyond it is not taken as the counts' line,
    // while the same line ending within it, or ending a shorter file, is.
    const auto countsEndingAt = [](std::size_t end) {
        const std::string light = "0 1 0\n";
        const std::string counts = "2 2";
        return light + std::string(end - light.size() - counts.size(), ' ') + counts;
    };
    EXPECT_EQ(chosen("cut", countsEndingAt(4096) + "\n1 2\n3 4\n"), InputFormat::MatrixText);
    EXPECT_EQ(chosen("full", countsEndingAt(4096)), InputFormat::MatrixText);
    EXPECT_EQ(chosen("ends", countsEndingAt(4095)), InputFormat::SurfaceFile);
    EXPECT_EQ(chosen("within", countsEndingAt(4095) + "\n1 2\n3 4\n"), InputFormat::SurfaceFile);
}

TEST(InputFormatName, NamesAndBack) {
    for (const InputFormat format :
         {InputFormat::Automatic, InputFormat::SurfaceFile, InputFormat::MatrixText, InputFormat::Csv,
          InputFormat::Xyz, InputFormat::Raster}) {
        EXPECT_EQ(inputFormatNamed(inputFormatName(format)), format);
    }
    EXPECT_STREQ(inputFormatName(InputFormat::SurfaceFile), "dat");
    EXPECT_STREQ(inputFormatName(InputFormat::MatrixText), "text");
    EXPECT_STREQ(inputFormatName(InputFormat::Xyz), "xyz");
    EXPECT_FALSE(inputFormatNamed("Dat"));
    EXPECT_FALSE(inputFormatNamed(""));
    EXPECT_FALSE(inputFormatNamed("tiff"));
}

}  // namespace
}  // namespace morvane::readers
