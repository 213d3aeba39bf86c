#include <cpl_vsi.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/ToolProcess.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Rasters whose headers promise far more than their files hold, made by GDAL: never written,
// their tiles are absent and read as zeros.
class RenderBounds : public ToolRun {
protected:
    void SetUp() override {
        ToolRun::SetUp();
        GDALAllRegister();
    }

    Outcome render(const std::vector<std::string>& arguments) {
        return ToolRun::render(arguments, [] {
            alarm(60);  // a read that runs on is killed, and the test fails instead of waiting
        });
    }

    void makeSparse(const std::string& name, int size, GDALDataType type, std::vector<const char*> options) {
        options.push_back("TILED=YES");
        options.push_back("SPARSE_OK=TRUE");
        options.push_back(nullptr);
        GDALDatasetH made = GDALCreate(GDALGetDriverByName("GTiff"), (folder / name).c_str(), size, size, 1,
                                       type, const_cast<char**>(options.data()));
        ASSERT_NE(made, nullptr);
        GDALClose(made);
    }

    // Writes rows of `cols` values of the type into the raster's north-west corner: the tiles they
    // fall in are written, the others stay sparse.
    template <typename Value>
    void writeCorner(const std::string& name, std::vector<Value> values, int cols, GDALDataType type) {
        GDALDatasetH dataset = GDALOpen((folder / name).c_str(), GA_Update);
        ASSERT_NE(dataset, nullptr);
        const int rows = static_cast<int>(values.size()) / cols;
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, cols, rows, values.data(), cols,
                               rows, type, 0, 0),
                  CE_None);
        GDALClose(dataset);
    }

    // What a refused run leaves: no picture and no surface file.
    void expectNothingWritten() const {
        EXPECT_FALSE(fs::exists(folder / "out.png"));
        EXPECT_FALSE(fs::exists(folder / "out.dat"));
    }

    // A run refused without holding what the input declares: exit status 1, at most 20 MB more
    // memory than the baseline's run took, and nothing written.
    void expectRefusedWithin(const Outcome& outcome, const Outcome& baseline,
                             const std::string& input) const {
        EXPECT_EQ(outcome.status, 1) << input;
        EXPECT_LT(outcome.maxResidentKb - baseline.maxResidentKb, 20 * 1024) << input;
        expectNothingWritten();
    }
};

TEST_F(RenderBounds, RastersDeclaringMoreThanTheirFilesHoldAreRefusedBeforeDecoding) {
    makeSparse("small.tif", 2, GDT_Float64, {});
    const Outcome small = render({"small.tif", "-o", "small.png"});
    ASSERT_EQ(small.status, 0) << small.err;
    // 92000 x 92000 bytes in a file of about a megabyte (its tile index).
    makeSparse("sparse.tif", 92000, GDT_Byte, {});
    // One deflated 16384 x 16384 tile of doubles, 2 GB decoded, in a few hundred bytes.
    makeSparse("block.tif", 16384, GDT_Float64, {"COMPRESS=DEFLATE", "BLOCKXSIZE=16384", "BLOCKYSIZE=16384"});
    // An ESRI ASCII grid's header of 90000 x 90000 cells, and three of them.
    writeFile(folder / "header.asc",
              "ncols 90000\nnrows 90000\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n");
    // One that promises 3000 rows and gives two, padded with blanks past two bytes a cell: GDAL
    // would look for every missing row again from the last it found.
    writeFile(folder / "padded.asc",
              "ncols 4\nnrows 3000\ncellsize 30\n1 2 3 4\n5 6 7 8\n" + std::string(30000, ' ') + "\n");
    const std::string sparseBytes = std::to_string(fs::file_size(folder / "sparse.tif"));
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"sparse.tif", "-o", "out.png"},
         "morvane-render: sparse.tif: refused: the raster declares 92000 x 92000 cells, 8072 MB, in " +
             sparseBytes +
             " bytes of file: more than 1000 times its size, which no elevation data compresses to\n"},
        {{"sparse.tif", "--max-grid", "2x2", "-o", "out.png", "--write-dat", "out.dat"},
         "morvane-render: sparse.tif: refused: the raster declares 92000 x 92000 cells, 8072 MB, in "},
        {{"header.asc", "-o", "out.png"},
         "morvane-render: header.asc: refused: the grid declares 90000 x 90000 cells, but its 65 bytes of "
         "text"},
        {{"padded.asc", "-o", "out.png"},
         "morvane-render: padded.asc: refused: the grid declares 3000 x 4 cells, but its text holds only 14 "
         "numbers, its header's with them\n"},
        {{"block.tif", "-o", "out.png"},
         "morvane-render: block.tif: refused: one block of the raster is 16384 x 16384 cells, 2048 MB "
         "decoded, "
         "more than the 256 MB a block may take\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = render(c.arguments);
        EXPECT_EQ(outcome.err.substr(0, c.message.size()), c.message);
        expectRefusedWithin(outcome, small, c.arguments[0]);
    }
}

TEST_F(RenderBounds, TheFilesTogetherHoldTheCellsAgainstTheBound) {
    // 12000 x 12000 bytes, 137 MB declared, in a file of over 137 KB: three tiles written, the
    // rest sparse. Its .aux.xml beside it is a file GDAL reads too, the last of them.
    makeSparse("near.tif", 12000, GDT_Byte, {});
    writeCorner("near.tif", std::vector<GByte>(768 * 256, 7), 768, GDT_Byte);
    ASSERT_GT(fs::file_size(folder / "near.tif"), 12000u * 12000u / 1000u);
    writeFile(folder / "near.tif.aux.xml",
              "<PAMDataset><PAMRasterBand "
              "band=\"1\"><NoDataValue>255</NoDataValue></PAMRasterBand></PAMDataset>\n");
    const Outcome outcome = render({"near.tif", "--max-grid", "4x4", "-o", "near.png"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::exists(folder / "near.png"));
}

TEST_F(RenderBounds, CompressedContainersAreNotOpened) {
    // Known by their first bytes whatever their names, and by their names whatever their bytes.
    writeFile(folder / "blank.xyz.gz", std::string("\x1f\x8b\x08\x00", 4) + std::string(60, '\0'));
    writeFile(folder / "tile.hgt.zip", std::string("PK\x03\x04", 4) + std::string(60, '\0'));
    writeFile(folder / "packed.tif", std::string("\x1f\x8b\x08\x00", 4) + std::string(60, '\0'));
    writeFile(folder / "grid.txt.gz", "1 2\n3 4\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string why =
        " is not opened: its contents may unpack to any size; --unpack opens a raster in it, its unpacked "
        "size bounded\n";
    const Case cases[] = {
        {{"blank.xyz.gz", "-o", "out.png"}, "morvane-render: blank.xyz.gz: a gzip file" + why},
        {{"tile.hgt.zip", "-o", "out.png", "--write-dat", "out.dat"},
         "morvane-render: tile.hgt.zip: a zip archive" + why},
        {{"packed.tif", "--input-format", "raster", "-o", "out.png"},
         "morvane-render: packed.tif: a gzip file" + why},
        {{"grid.txt.gz", "--input-format", "text", "-o", "out.png"},
         "morvane-render: grid.txt.gz: a gzip file" + why},
    };
    for (const Case& c : cases) {
        const Outcome outcome = render(c.arguments);
        EXPECT_EQ(outcome.status, 1) << c.arguments[0];
        EXPECT_EQ(outcome.err, c.message);
        expectNothingWritten();
    }
}

TEST_F(RenderBounds, AReducedReadHoldsNoMoreThanAStripAndGdalsCache) {
    // 8192 x 8192 Float32, 512 MB as doubles; two tiles written, so that the file holds over a
    // thousandth of what it declares.
    makeSparse("wide.tif", 8192, GDT_Float32, {});
    std::vector<float> values(512 * 256);
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = static_cast<float>(k % 509);
    }
    writeCorner("wide.tif", values, 512, GDT_Float32);
    makeSparse("small.tif", 2, GDT_Float32, {});
    const Outcome small = render({"small.tif", "--max-grid", "64x64", "-o", "small.png"});
    ASSERT_EQ(small.status, 0) << small.err;
    const Outcome outcome = render({"wide.tif", "--max-grid", "64x64", "-o", "wide.png"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // GDAL's block cache of 64 MB and a strip of 16 MB, beside the small raster's run; under the
    // address sanitizer freed memory waits in its quarantine, still far below the raster's size.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long boundKb = 256 * 1024;
#else
    constexpr long boundKb = 96 * 1024;
#endif
    EXPECT_LT(outcome.maxResidentKb - small.maxResidentKb, boundKb);
}

// Writes `bytes` through one of GDAL's writing virtual paths (/vsigzip/..., /vsizip/.../member).
void writeThrough(const std::string& path, const std::string& bytes) {
    VSILFILE* file = VSIFOpenL(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(VSIFWriteL(bytes.data(), 1, bytes.size(), file), bytes.size());
    EXPECT_EQ(VSIFCloseL(file), 0);
}

TEST_F(RenderBounds, UnpackReadsARasterInAContainerWithinItsBound) {
    GDALDatasetH made = GDALCreate(GDALGetDriverByName("GTiff"), (folder / "tile.tif").c_str(), 5, 4, 1,
                                   GDT_Float32, nullptr);
    ASSERT_NE(made, nullptr);
    std::vector<float> values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20.5f};
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(made, 1), GF_Write, 0, 0, 5, 4, values.data(), 5, 4, GDT_Float32,
                           0, 0),
              CE_None);
    GDALClose(made);
    const std::string tiff = readFile(folder / "tile.tif");
    writeThrough("/vsigzip/" + (folder / "tile.tif.gz").string(), tiff);
    writeThrough("/vsizip/" + (folder / "tile.zip").string() + "/tile.tif", tiff);
    writeThrough("/vsizip/" + (folder / "two.zip").string() + "/a.tif", tiff);
    writeThrough("/vsizip/" + (folder / "two.zip").string() + "/b.tif", tiff);
    writeFile(folder / "grid.txt", "1 2\n3 4\n");
    writeThrough("/vsigzip/" + (folder / "grid.txt.gz").string(), "1 2\n3 4\n");
    // 65 MB of zeros, in about 64 KB: past what a 2 x 2 grid unpacks, though within the ratio.
    const std::string zeros(std::size_t{65} << 20, '\0');
    writeThrough("/vsigzip/" + (folder / "zeros.tif.gz").string(), zeros);
    const std::string zerosBytes = std::to_string(fs::file_size(folder / "zeros.tif.gz"));
    const Outcome plain = render({"tile.tif", "--write-dat", "plain.dat"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto before = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    for (const char* packed : {"tile.tif.gz", "tile.zip"}) {
        const Outcome outcome = render({packed, "--unpack", "--write-dat", "out.dat"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(readFile(folder / "out.dat"), readFile(folder / "plain.dat")) << packed;
        fs::remove(folder / "out.dat");
    }
    // Nothing was written beside the containers (GDAL's .properties of a gzip file's size).
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), before);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"zeros.tif.gz", "--unpack", "--max-grid", "2x2", "-o", "out.png"},
         "morvane-render: zeros.tif.gz: refused: a gzip file of " + zerosBytes +
             " bytes that unpacks to more than 64 MB, the most unpacked for this grid\n"},
        {{"two.zip", "--unpack", "-o", "out.png"},
         "morvane-render: two.zip: the zip archive holds 2 files: one raster alone is read from it (unpack "
         "it "
         "and name the raster)\n"},
        {{"/vsigzip/tile.tif.gz", "--unpack", "-o", "out.png"},
         "morvane-render: /vsigzip/tile.tif.gz: a GDAL virtual path is not read: name the .gz or .zip file "
         "itself, with --unpack\n"},
        {{"grid.txt.gz", "--unpack", "--input-format", "text", "-o", "out.png"},
         "morvane-render: grid.txt.gz: --unpack opens rasters only: unpack a gzip file of text first and "
         "read "
         "what it holds\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = render(c.arguments);
        EXPECT_EQ(outcome.err, c.message);
        // Counted through, never held: far less than what it unpacks to.
        expectRefusedWithin(outcome, plain, c.arguments[0]);
    }
}

}  // namespace
}  // namespace morvane
