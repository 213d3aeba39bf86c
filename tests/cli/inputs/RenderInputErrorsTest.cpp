/*
 * Runs the rendering tool on inputs, outputs and options that must fail, and checks three things
 * after a run: the exit status, the text on the error stream and the names left in the folder.
 * Status 1 stands for an input that cannot be read or an output that cannot be written, status 2
 * for a wrong option. The tests first fill `folder` with samples, because the listing they compare
 * with has to hold the samples and nothing a run adds. Most of them then walk a table of cases,
 * and one watches a local socket as well, to see that a refused raster causes no network traffic.
 */
#include <arpa/inet.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <ogr_srs_api.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "surface/Surface.h"
#include "tests/cli/ToolProcess.h"
#include "tests/cli/inputs/RenderInputSamples.h"
#include "tests/support/GeoTiffSamples.h"

namespace morvane {
namespace {

TEST_F(RenderInput, InputErrorsSayWhatIsWrongAndWriteNothing) {
    const double nodata = -1;
    // All four cells equal the nodata value, so the file opens as a good raster and fails only
    // when no valid height is found.
    writeGeoTiff(folder / "empty.tif", 2, 2, {-1, -1, -1, -1}, GDT_Float32, &nodata);
    writeGeoTiff(folder / "two.tif", 2, 2, {1, 2, 3, 4}, GDT_Float32, nullptr, 2);
    writeFile(folder / "ragged.csv", "a,b,c\n1,2,3\n\n# a comment\n4,5\n6,7,8\n");
    writeFile(folder / "words.txt", "1 2 3\n4 five 6\n");
    writeFile(folder / "mixed.csv", "1,x,3\n4,5,6\n7,8,9\n");  // a number in it: no header
    writeFile(folder / "nan.csv", "nan,nan\n,\n");
    writeFile(folder / "comments.txt", "# nothing but comments\n\n");
    writeFile(folder / "hostile.xyz",
              "X,Y,Z\n\xff,2,3\n2,2,2\nNAN,1,2\n");  // 25 bytes, read by our own reader
    std::string bytes(600, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // 7 and 256 have no common factor, so the bytes run through all 256 values before they
        // repeat: 0, 7, 14 and so on, with 259 % 256 = 3 at k = 37. The content is the same on
        // every run.
        bytes[k] = static_cast<char>(k * 7 % 256);
    }
    writeFile(folder / "noise.bin", bytes);
    // The cut keeps the TIFF signature at the start, so even without --input-format the expected
    // message is that of a raster GDAL cannot read, not that of an unknown format as for
    // noise.bin.
    writeFile(folder / "broken.tif", readFile(folder / "two.tif").substr(0, 200));
    // A VRT names other files to read; an input is one file, so it is not opened.
    writeFile(
        folder / "pointer.vrt",
        "<VRTDataset rasterXSize=\"2\" rasterYSize=\"2\"><VRTRasterBand dataType=\"Float32\" band=\"1\">"
        "<SimpleSource><SourceFilename relativeToVRT=\"1\">two.tif</SourceFilename><SourceBand>1</SourceBand>"
        "</SimpleSource></VRTRasterBand></VRTDataset>\n");
    {
        // 100000 x 100000 cells in a file of under 4 MB (the tile index): refused before any is read.
        GDALDriverH driver = GDALGetDriverByName("GTiff");
        // SPARSE_OK leaves tiles that were never written out of the file. The driver lookup works
        // because writeGeoTiff has already registered GDAL's drivers.
        const char* options[] = {"TILED=YES", "SPARSE_OK=TRUE", nullptr};
        GDALDatasetH huge = GDALCreate(driver, (folder / "huge.tif").c_str(), 100000, 100000, 1, GDT_Byte,
                                       const_cast<char**>(options));
        ASSERT_NE(huge, nullptr);
        GDALClose(huge);
        // Guards the sample itself: stored in full, 100000 x 100000 byte cells would take 10 GB.
        // Those 10000000000 cells are above the limit of 8589934592 that the message names.
        ASSERT_LT(fs::file_size(folder / "huge.tif"), 4u << 20);
    }
    // `message` is the beginning of the expected error text. Cases whose text goes on with a
    // reason from GDAL stop at the opening bracket, so they do not depend on GDAL's wording.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"missing.tif"}, "morvane-render: cannot open 'missing.tif': No such file or directory\n"},
        {{"noise.bin"},
         "morvane-render: noise.bin: unknown format: not a surface data file, matrix text or CSV, nor a "
         "raster "
         "that GDAL reads (--input-format chooses one)\n"},
        {{"pointer.vrt"},
         "morvane-render: pointer.vrt: a VRT (Virtual Raster) is not read, by design: an input is one file "
         "of an elevation format (make a GeoTIFF of it: gdal_translate pointer.vrt OUT.tif)\n"},
        {{"pointer.vrt", "--input-format", "raster"},
         "morvane-render: pointer.vrt: a VRT (Virtual Raster) is not read, by design: "},
        {{"broken.tif"}, "morvane-render: broken.tif: not a raster that GDAL reads ("},
        {{"noise.bin", "--input-format", "raster"},
         "morvane-render: noise.bin: not a raster that GDAL reads ("},
        {{"huge.tif"},
         "morvane-render: huge.tif: the raster is too large: 100000 x 100000 cells, at most 8589934592\n"},
        {{"two.tif", "--band", "3"}, "morvane-render: two.tif: no band 3: the raster has 2 bands\n"},
        {{"empty.tif"}, "morvane-render: empty.tif: no valid height: every cell is nodata or not a number\n"},
        {{"nan.csv"}, "morvane-render: nan.csv: no valid height: every cell is nodata or not a number\n"},
        {{"ragged.csv"},
         "morvane-render: ragged.csv:5: a row of 2 values, but the row on line 2 has 3 (every row must have "
         "as "
         "many)\n"},
        {{"words.txt"}, "morvane-render: words.txt:2: 'five' is not a number (value 2)\n"},
        {{"comments.txt"}, "morvane-render: comments.txt: no row of numbers\n"},
        {{"hostile.xyz"}, "morvane-render: hostile.xyz:2: '\\377' is not a number (value 1)\n"},
        {{"mixed.csv"}, "morvane-render: mixed.csv:1: 'x' is not a number (value 2)\n"},
        // A header is allowed in CSV only.
        {{"ragged.csv", "--input-format", "text"},
         "morvane-render: ragged.csv:1: 'a' is not a number (value 1)\n"},
    };
    // Taken once, after the last sample is written. Nothing is cleaned up between cases, so a file
    // left by one case makes the later ones fail too; the first failure is the one to look at.
    const auto before = namesIn(folder);
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // Both kinds of output are asked for, so that either one left behind shows in the listing.
        arguments.insert(arguments.end(), {"-o", "out.png", "--write-dat", "out.dat"});
        const Outcome outcome = render(arguments);
        EXPECT_EQ(outcome.status, 1) << c.arguments[0];
        EXPECT_EQ(outcome.err.substr(0, c.message.size()), c.message);
        EXPECT_EQ(namesIn(folder), before) << c.arguments[0] << " left a file";
    }
    // The second band is there.
    EXPECT_EQ(render({"two.tif", "--band", "2", "-o", "band.png"}).status, 0);
}

// A raster that names other files to read: an MRF whose data and index are given in its text.
// An MRF is refused whatever it names, so nothing it names is ever read; a listener on the loopback
// address shows that no connection is even tried.
TEST_F(RenderInput, RasterNamingOtherFilesIsRefusedAndReachesNoServer) {
    // Non-blocking, so that the accept at the end returns at once when no connection is waiting
    // instead of hanging the test.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname below reads back
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // From here on the system completes connections by itself and queues them, so an attempt made
    // while the tool runs is still there for the accept after the loop.
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string server = "/vsicurl/http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    GDALAllRegister();
    GDALDriverH mrf = GDALGetDriverByName("MRF");
    ASSERT_NE(mrf, nullptr);
    // The data and index files made here really exist, so local.mrf is not refused merely because
    // the files it names are missing.
    fs::create_directory(folder / "elsewhere");
    const char* options[] = {"COMPRESS=DEFLATE", nullptr};
    GDALDatasetH made = GDALCreate(mrf, (folder / "elsewhere" / "made.mrf").c_str(), 2, 2, 1, GDT_Float32,
                                   const_cast<char**>(options));
    ASSERT_NE(made, nullptr);
    float values[4] = {1, 2, 3, 4};
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(made, 1), GF_Write, 0, 0, 2, 2, values, 2, 2, GDT_Float32, 0, 0),
              CE_None);
    // Closing flushes the dataset to disk, so it has to come before the metadata is read back.
    GDALClose(made);
    const std::string meta = readFile(folder / "elsewhere" / "made.mrf");
    // Works on a fresh copy of the metadata each time, so the two samples differ only in the names
    // they carry. The names go in just before the closing Raster tag; if that tag were absent,
    // insert would throw.
    const auto namingFiles = [&](const std::string& data, const std::string& index) {
        std::string text = meta;
        text.insert(text.find("</Raster>"),
                    "<DataFile>" + data + "</DataFile><IndexFile>" + index + "</IndexFile>");
        return text;
    };
    writeFile(folder / "remote.mrf", namingFiles(server + "made.pzp", server + "made.idx"));
    writeFile(folder / "local.mrf", namingFiles("elsewhere/made.pzp", "elsewhere/made.idx"));
    const auto before = namesIn(folder);
    for (const char* input : {"remote.mrf", "local.mrf"}) {
        // Refusal must hold both when the tool detects the format and when it is told to read a
        // raster.
        for (const char* format : {"auto", "raster"}) {
            const Outcome outcome = render({input, "--input-format", format, "-o", "out.png"});
            EXPECT_EQ(outcome.status, 1) << input << " " << format;
            EXPECT_NE(outcome.err.find(std::string(input) + ": "), std::string::npos) << outcome.err;
            EXPECT_EQ(namesIn(folder), before) << input << " left a file";
        }
    }
    // A negative result means the queue is empty. This is checked after all four runs, so one
    // connection from any of them is enough to fail.
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "the tool connected to the server an input named";
    close(listener);
}

TEST_F(RenderInput, OutputErrorsLeaveNoFileBehind) {
    writeFile(folder / "grid.csv", "1,2\n3,4\n");
    // A directory under the output's name makes opening it for writing fail even though its parent
    // folder exists.
    fs::create_directory(folder / "taken.dat");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"grid.csv", "--write-dat", "no/folder/a.dat", "-o", "a.png"},
         "morvane-render: cannot write 'no/folder/a.dat': No such file or directory\n"},
        {{"grid.csv", "--write-dat", "taken.dat", "-o", "a.png"},
         "morvane-render: cannot write 'taken.dat': Is a directory\n"},
        {{"grid.csv", "--write-dat", "b.dat", "-o", "no/folder/a.png"},
         "morvane-render: cannot write 'no/folder/a.png': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = render(c.arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, c.message);
        // Removing a file that does not exist is no error, so the same line serves the cases that
        // never get as far as b.dat.
        fs::remove(folder / "b.dat");  // the surface file is written before the picture
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"grid.csv", "taken.dat"}));
    }
}

TEST_F(RenderInput, WrongInputOptionsExitTwo) {
    writeFile(folder / "grid.csv", "1,2\n3,4\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The light vectors near the end fail by their squared length: 1e200 squared is beyond the
    // largest double and becomes infinite, while 1e-200 and 1e-190 squared both underflow to 0, as
    // if the vector were 0,0,0.
    const Case cases[] = {
        {{"--input-format", "tiff"}, "unknown input format 'tiff': auto, dat, text, csv, xyz or raster"},
        {{"--band", "0"}, "--band needs a band number from 1, got '0'"},
        {{"--band", "-1"}, "--band needs a band number from 1, got '-1'"},
        {{"--band", "99999999999"}, "--band needs a band number from 1, got '99999999999'"},
        {{"--light", "1,2"}, "--light needs X,Y,Z"},
        {{"--light", "1,2,3,4"}, "--light needs X,Y,Z"},
        {{"--light", "0,0,0"}, "--light needs X,Y,Z"},
        {{"--light", "1,nan,3"}, "--light needs X,Y,Z"},
        {{"--light", "1,,3"}, "--light needs X,Y,Z"},
        // Lengths that overflow or vanish: the picture would be black.
        {{"--light", "1e308,1e308,1e308"}, "--light needs X,Y,Z"},
        {{"--light", "1e200,0,0"}, "--light needs X,Y,Z"},
        {{"--light", "1e-200,0,-1e-190"}, "--light needs X,Y,Z"},
        {{"--max-grid", "10"}, "--max-grid needs ROWSxCOLS"},
        {{"--max-grid", "0x10"}, "--max-grid needs ROWSxCOLS"},
        {{"--max-grid", "10x"}, "--max-grid needs ROWSxCOLS"},
        {{"--max-grid", "99999999x10"}, "--max-grid needs ROWSxCOLS"},
        {{"--write-dat", ""}, "--write-dat needs the name"},
    };
    for (const Case& c : cases) {
        // The input and output are valid, so the option added after them is the only reason to
        // fail.
        std::vector<std::string> arguments{"grid.csv", "-o", "a.png"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome outcome = render(arguments);
        EXPECT_EQ(outcome.status, 2) << c.message;
        // Searched for anywhere in the error text, since the table holds only the telling part of
        // each message.
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"grid.csv"});
    }
}

}  // namespace
}  // namespace morvane
