#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/ToolProcess.h"
#include "tests/support/GeoTiffSamples.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A GeoTIFF of rows x cols heights, written by GDAL in the file order given, with the geotransform
// given (none when null), in UTM zone 33 north. Options are GDAL's creation options.
void writeRaster(const fs::path& path, int rows, int cols, const std::vector<double>& values,
                 const double* transform, const std::vector<const char*>& options = {}) {
    GDALAllRegister();
    std::vector<const char*> list = options;
    list.push_back(nullptr);
    GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), cols, rows, 1, GDT_Float64,
                                      const_cast<char**>(list.data()));
    ASSERT_NE(dataset, nullptr);
    if (transform != nullptr) {
        std::array<double, 6> copy;
        std::copy_n(transform, 6, copy.begin());
        test::placeInUtm33North(dataset, copy);
    }
    std::vector<double> copy(values);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, cols, rows, copy.data(), cols, rows,
                           GDT_Float64, 0, 0),
              CE_None);
    GDALClose(dataset);
}

// The terrain of the probe: a flat ground of height 1 with a spike of 6 at its centre (so that
// every probe spans the same heights) and, from the given corner, a raised letter F, as
// heights[north][east] (north 0 the southern row, east 0 the western column).
constexpr int size = 24;
using Terrain = std::vector<std::vector<double>>;

Terrain ground() {
    Terrain t(size, std::vector<double>(size, 1.0));
    t[size / 2][size / 2] = 6;
    return t;
}

Terrain probe(int firstNorth, int firstEast) {
    Terrain t = ground();
    // The F as it reads on a map with north up: its stem on the west, its bars to the east.
    const char* letter[] = {"XXXXX", "X....", "XXXX.", "X....", "X...."};
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            if (letter[r][c] == 'X') {
                t[static_cast<std::size_t>(firstNorth + 4 - r)][static_cast<std::size_t>(firstEast + c)] = 6;
            }
        }
    }
    return t;
}

// The terrain as a file stores it: rows from the north or from the south, columns from the west
// or from the east.
std::vector<double> fileOrder(const Terrain& t, bool northFirst, bool westFirst) {
    std::vector<double> values;
    for (int i = 0; i < size; ++i) {
        const auto& row = t[static_cast<std::size_t>(northFirst ? size - 1 - i : i)];
        for (int j = 0; j < size; ++j) {
            values.push_back(row[static_cast<std::size_t>(westFirst ? j : size - 1 - j)]);
        }
    }
    return values;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    bool white(int x, int y) const {
        const auto k = static_cast<std::size_t>((y * width + x) * 3);
        return rgb[k] == 255 && rgb[k + 1] == 255 && rgb[k + 2] == 255;
    }
};

Picture readPicture(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
        return Picture{};
    }
    return picture;
}

// The mean position of the pixels that differ between two pictures of the same size.
struct Centre {
    double x = 0;
    double y = 0;
    int count = 0;
};

Centre centreOfChange(const Picture& a, const Picture& b) {
    Centre c;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const auto k = static_cast<std::size_t>((y * a.width + x) * 3);
            if (!std::equal(a.rgb.begin() + static_cast<std::ptrdiff_t>(k),
                            a.rgb.begin() + static_cast<std::ptrdiff_t>(k + 3),
                            b.rgb.begin() + static_cast<std::ptrdiff_t>(k))) {
                c.x += x;
                c.y += y;
                ++c.count;
            }
        }
    }
    if (c.count > 0) {
        c.x /= c.count;
        c.y /= c.count;
    }
    return c;
}

using RenderRaster = ToolRun;

// The viewer's default observer stands east of the terrain, level with it; raised, it sees the
// ground from above, with the east nearest and the north on the right, as a photograph taken from
// the east shows it. (The first view, which turns the grid north away, is held by RenderFirstView.)
const std::vector<std::string> fromAbove{"--view", "viewer", "--step", "RotateObserverElevation=4"};

TEST_F(RenderRaster, TerrainIsDrawnAsItLiesWhicheverWayTheFileRuns) {
    const double north[6] = {500000, 30, 0, 4500000 + 30.0 * size, 0, -30};     // rows from the north
    const double south[6] = {500000, 30, 0, 4500000, 0, 30};                    // rows from the south
    const double eastward[6] = {500000 + 30.0 * size, -30, 0, 4500000, 0, 30};  // columns from the east
    const Terrain f = probe(size - 8, size - 8);
    writeRaster(folder / "north.tif", size, size, fileOrder(f, true, true), north);
    writeRaster(folder / "south.tif", size, size, fileOrder(f, false, true), south);
    writeRaster(folder / "east.tif", size, size, fileOrder(f, false, false), eastward);
    // Without a geotransform the file's own order is kept: rows first from the south.
    writeRaster(folder / "plain.tif", size, size, fileOrder(f, false, true), nullptr);
    for (const char* input : {"north.tif", "south.tif", "east.tif", "plain.tif"}) {
        std::vector<std::string> arguments{input, "-o", std::string(input) + ".png"};
        arguments.insert(arguments.end(), fromAbove.begin(), fromAbove.end());
        const Outcome outcome = render(arguments);
        ASSERT_EQ(outcome.status, 0) << input << ": " << outcome.err;
    }
    const std::string reference = readFile(folder / "north.tif.png");
    ASSERT_FALSE(reference.empty());
    for (const char* input : {"south.tif.png", "east.tif.png", "plain.tif.png"}) {
        EXPECT_EQ(readFile(folder / input), reference) << input << " differs from north.tif.png";
    }

    // Where a feature of each quarter lands: the letter alone against flat ground.
    writeRaster(folder / "flat.tif", size, size, fileOrder(ground(), true, true), north);
    struct Quarter {
        const char* name;
        int firstNorth;
        int firstEast;
    };
    const Quarter quarters[] = {{"ne", size - 8, size - 8}, {"nw", size - 8, 3}, {"se", 3, size - 8}};
    std::vector<std::string> flatArguments{"flat.tif", "-o", "flat.png"};
    flatArguments.insert(flatArguments.end(), fromAbove.begin(), fromAbove.end());
    ASSERT_EQ(render(flatArguments).status, 0);
    const Picture flat = readPicture(folder / "flat.png");
    ASSERT_GT(flat.width, 0);
    std::vector<Centre> centres;
    for (const Quarter& q : quarters) {
        const std::string name = std::string(q.name) + ".tif";
        writeRaster(folder / name, size, size, fileOrder(probe(q.firstNorth, q.firstEast), true, true),
                    north);
        std::vector<std::string> arguments{name, "-o", name + ".png"};
        arguments.insert(arguments.end(), fromAbove.begin(), fromAbove.end());
        ASSERT_EQ(render(arguments).status, 0) << name;
        centres.push_back(centreOfChange(flat, readPicture(folder / (name + ".png"))));
        ASSERT_GT(centres.back().count, 0) << name;
    }
    const Centre& ne = centres[0];
    const Centre& nw = centres[1];
    const Centre& se = centres[2];
    const std::string where = "north-east at " + std::to_string(ne.x) + "," + std::to_string(ne.y) +
                              ", north-west at " + std::to_string(nw.x) + "," + std::to_string(nw.y) +
                              ", south-east at " + std::to_string(se.x) + "," + std::to_string(se.y);
    EXPECT_GT(ne.x, flat.width / 2.0 + 50) << "the north-east lies on the right: " << where;
    EXPECT_GT(ne.x, se.x + 100) << "north is to the right of south: " << where;
    EXPECT_GT(ne.y, nw.y + 20) << "east is nearer, lower in the picture, than west: " << where;
    EXPECT_NEAR(ne.y, se.y, 30) << "north and south lie at the same distance: " << where;
}

TEST_F(RenderRaster, RotatedOrShearedGridsAreRefusedWithTheWayOut) {
    const std::vector<double> values(16, 1.0);
    const double rotated[6] = {500000, 30, 5, 4500000, 5, -30};
    const double sheared[6] = {500000, 30, 0, 4500000, 2, -30};
    writeRaster(folder / "rotated.tif", 4, 4, values, rotated);
    writeRaster(folder / "sheared.tif", 4, 4, values, sheared);
    for (const char* input : {"rotated.tif", "sheared.tif"}) {
        const Outcome outcome = render({input, "-o", "out.png"});
        EXPECT_EQ(outcome.status, 1) << input;
        EXPECT_EQ(outcome.err, "morvane-render: " + std::string(input) +
                                   ": the raster's grid is rotated or sheared on the ground, which is not "
                                   "drawn (make it north-up first: gdalwarp " +
                                   input + " OUT.tif)\n");
        EXPECT_FALSE(fs::exists(folder / "out.png"));
    }
}

// Nodata that GDAL reports from beside the file, and masks, make void cells; reading them writes
// nothing beside the input.
TEST_F(RenderRaster, NodataAndMasksFromBesideTheFileAreVoid) {
    const double south[6] = {500000, 30, 0, 4500000, 0, 30};
    const std::vector<double> values{5, 2, 7, -50, 4, 3, 6, 8};
    const std::string voided = "-0.8 1 0.5\n2 4\n5 2 7 2\n4 3 6 8\n";
    // A nodata value declared only in an .aux.xml.
    writeRaster(folder / "aux.tif", 2, 4, values, south);
    writeFile(folder / "aux.tif.aux.xml",
              "<PAMDataset><PAMRasterBand band=\"1\"><NoDataValue>-50</NoDataValue></PAMRasterBand>"
              "</PAMDataset>\n");
    // An internal mask, and an external .msk file, each hiding the cell of -50.
    const auto writeMask = [&](const char* name, const char* internal) {
        CPLSetConfigOption("GDAL_TIFF_INTERNAL_MASK", internal);
        writeRaster(folder / name, 2, 4, values, south);
        GDALDatasetH dataset = GDALOpen((folder / name).c_str(), GA_Update);
        ASSERT_NE(dataset, nullptr);
        ASSERT_EQ(GDALCreateDatasetMaskBand(dataset, GMF_PER_DATASET), CE_None);
        unsigned char mask[8] = {255, 255, 255, 0, 255, 255, 255, 255};
        GDALRasterBandH band = GDALGetMaskBand(GDALGetRasterBand(dataset, 1));
        EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 4, 2, mask, 4, 2, GDT_Byte, 0, 0), CE_None);
        GDALClose(dataset);
        CPLSetConfigOption("GDAL_TIFF_INTERNAL_MASK", nullptr);
    };
    writeMask("inside.tif", "YES");
    writeMask("beside.tif", "NO");
    ASSERT_TRUE(fs::exists(folder / "beside.tif.msk"));
    ASSERT_FALSE(fs::exists(folder / "inside.tif.msk"));
    for (const char* input : {"aux.tif", "inside.tif", "beside.tif"}) {
        const auto before = namesIn(folder);
        const Outcome outcome =
            render({input, "--relief", "as-read", "--write-dat", (folder / "out.dat").string()});
        ASSERT_EQ(outcome.status, 0) << input << ": " << outcome.err;
        EXPECT_EQ(readFile(folder / "out.dat"), voided) << input;
        fs::remove(folder / "out.dat");
        EXPECT_EQ(namesIn(folder), before) << input << " left a file beside it";
    }
}

TEST_F(RenderRaster, MessagesPointTheRightWay) {
    // A multi-band raster without --band says which band it draws, once.
    GDALAllRegister();
    GDALDatasetH two =
        GDALCreate(GDALGetDriverByName("GTiff"), (folder / "two.tif").c_str(), 2, 2, 3, GDT_Float32, nullptr);
    ASSERT_NE(two, nullptr);
    GDALClose(two);
    Outcome outcome = render({"two.tif", "-o", "out.png"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // (GDAL makes its bands of zeros, a flat surface, which is said too.)
    const std::string flat = "morvane-render: two.tif: the surface is flat: every height is 0\n";
    EXPECT_EQ(outcome.err,
              "morvane-render: two.tif: 3 bands; band 1 is drawn (--band chooses another)\n" + flat);
    EXPECT_EQ(render({"two.tif", "--band", "1", "-o", "out.png"}).err, flat);

    // An ESRI ASCII grid named .txt is matrix text by its name, and the error says how to read it.
    writeFile(folder / "grid.txt", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n");
    outcome = render({"grid.txt", "-o", "out.png"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("(it looks like an ESRI ASCII grid: --input-format raster reads it)\n"),
              std::string::npos)
        << outcome.err;
    outcome =
        render({"grid.txt", "--input-format", "raster", "--relief", "as-read", "--write-dat", "out.dat"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readFile(folder / "out.dat"), "-0.8 1 0.5\n2 2\n3 4\n1 2\n");

    // A GeoTIFF cut short names the rows that could not be read.
    const int rows = 64;
    const int cols = 64;
    std::vector<double> values(rows * cols);
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = static_cast<double>(k % 97);
    }
    const double north[6] = {500000, 30, 0, 4500000, 0, -30};
    writeRaster(folder / "whole.tif", rows, cols, values, north, {"BLOCKYSIZE=1"});
    const std::string whole = readFile(folder / "whole.tif");
    // Strips are written in order after the header: half the file keeps the first rows only.
    writeFile(folder / "cut.tif", whole.substr(0, whole.size() / 2));
    outcome = render({"cut.tif", "-o", "out.png"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("morvane-render: cut.tif: GDAL could not read rows "), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(" to 64 of 64: "), std::string::npos) << outcome.err;

    // GDAL's reason is one line, without the addresses some drivers print (a broken Erdas header:
    // "VSIFReadL(0x55d0...,6*4) @ ... failed in HFAEntry().\nSuccess"), so two runs say the same.
    using namespace std::string_literals;
    writeFile(folder / "broken.img", "EHFA_HEADER_TAG2\0\0\0\0\0\0\0-rowslcorter0\nce{llsize 3\n"s);
    outcome = render({"broken.img", "--input-format", "raster", "-o", "out.png"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_NE(outcome.err.find("VSIFReadL(...,"), std::string::npos) << outcome.err;
    EXPECT_EQ(render({"broken.img", "--input-format", "raster", "-o", "out.png"}).err, outcome.err);
}

}  // namespace
}  // namespace morvane
