#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ToolProcess.h"
#include "tests/support/FrameBounds.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr int frame = 750;

struct Rgb {
    unsigned char r, g, b;
    bool white() const { return r == 255 && g == 255 && b == 255; }
    bool black() const { return r == 0 && g == 0 && b == 0; }
};

std::vector<Rgb> readPng(const fs::path& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0 || image.width != frame ||
        image.height != frame) {
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<Rgb> pixels(frame * frame);
    if (png_image_finish_read(&image, nullptr, pixels.data(), frame * 3, nullptr) == 0) {
        return {};
    }
    return pixels;
}

// Matrix text of rows x cols heights h(i, j).
template <class F>
std::string matrixOf(int rows, int cols, F h) {
    std::ostringstream text;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            text << h(i, j) << (j + 1 < cols ? " " : "\n");
        }
    }
    return text.str();
}

double hill(double i, double j, double ci, double cj, double width) {
    return std::exp(-((i - ci) * (i - ci) + (j - cj) * (j - cj)) / width);
}

class RenderRelief : public ToolRun {
protected:
    std::vector<Rgb> picture(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"-o", "picture.png"});
        const Outcome outcome = render(arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return readPng(folder / "picture.png");
    }
};

// The sea at height 0 and a hill, lit from above so that no slope faces away from the light: as
// read, the sea's plane passes through the model's origin and the viewer's lighting leaves it
// black once it is seen from above; shaped, it is lit.
TEST_F(RenderRelief, SeaLevelPlateauHasNoBlackPixel) {
    writeFile(folder / "coast.txt", matrixOf(60, 60, [](int i, int j) {
                  return std::max(0.0, 400 * hill(i, j, 40, 25, 60) - 50);
              }));
    for (const char* elevation : {"RotateObserverElevation=3", "RotateObserverElevation=-3"}) {
        const std::vector<Rgb> shaped = picture({"coast.txt", "--light", "0,1,0", "--step", elevation});
        ASSERT_EQ(shaped.size(), std::size_t{frame * frame});
        std::size_t drawn = 0;
        for (const Rgb& p : shaped) {
            ASSERT_FALSE(p.black()) << elevation;
            drawn += p.white() ? 0 : 1;
        }
        EXPECT_GT(drawn, 10000u) << elevation;
    }
    const std::vector<Rgb> asRead = picture(
        {"coast.txt", "--light", "0,1,0", "--relief", "as-read", "--step", "RotateObserverElevation=3"});
    EXPECT_GT(std::count_if(asRead.begin(), asRead.end(), [](const Rgb& p) { return p.black(); }), 1000);
}

TEST_F(RenderRelief, FlatGridIsGreenAndShaded) {
    writeFile(folder / "flat.txt", matrixOf(20, 20, [](int, int) { return 0; }));
    const std::vector<Rgb> pixels = picture({"flat.txt", "--step", "RotateObserverElevation=2"});
    ASSERT_EQ(pixels.size(), std::size_t{frame * frame});
    std::size_t drawn = 0;
    for (const Rgb& p : pixels) {
        if (!p.white()) {
            ++drawn;
            // One plane, one shade: the light (-0.8, 1, 0.5) at 1 / |light| of full green.
            EXPECT_EQ(p.r, 0);
            EXPECT_EQ(p.b, 0);
            EXPECT_NEAR(p.g, 255 / std::sqrt(0.64 + 1 + 0.25), 1.0);
        }
    }
    EXPECT_GT(drawn, 20000u);
}

std::vector<std::uint32_t> coloursOf(const std::vector<Rgb>& pixels) {
    std::vector<std::uint32_t> colours;
    for (const Rgb& p : pixels) {
        colours.push_back(p.r | (std::uint32_t{p.g} << 8) | (std::uint32_t{p.b} << 16));
    }
    return colours;
}

// The first view frames every surface whole, centred and as large as fits: strips of either
// direction (no floor cells padding them to a square), a square hill, and bumps near each edge,
// whose tops must stay in the frame too.
TEST_F(RenderRelief, FirstViewFramesTheWholeSurfaceCentredAndLarge) {
    writeFile(folder / "long.txt", matrixOf(300, 30, [](int i, int j) {
                  return 50 + 40 * std::sin(i / 20.0) + 30 * hill(0, j, 0, 15, 40);
              }));
    writeFile(folder / "wide.txt", matrixOf(30, 300, [](int i, int j) {
                  return 50 + 40 * std::sin(j / 20.0) + 30 * hill(i, 0, 15, 0, 40);
              }));
    writeFile(folder / "square.txt",
              matrixOf(50, 50, [](int i, int j) { return 900 * hill(i, j, 20, 30, 80); }));
    writeFile(folder / "edges.txt", matrixOf(60, 40, [](int i, int j) {
                  return 100 * (hill(i, j, 1, 20, 6) + hill(i, j, 58, 20, 6) + hill(i, j, 30, 1, 6) +
                                hill(i, j, 30, 38, 6));
              }));
    for (const char* input : {"long.txt", "wide.txt", "square.txt", "edges.txt"}) {
        const std::vector<Rgb> pixels = picture({input});
        ASSERT_EQ(pixels.size(), std::size_t{frame * frame});
        const test::FrameBounds b = test::boundsOf(coloursOf(pixels), frame, frame);
        ASSERT_FALSE(b.empty()) << input;
        // Nothing touches the edge: a margin of at least 1 % all round.
        EXPECT_GE(b.left, frame / 100) << input;
        EXPECT_GE(b.top, frame / 100) << input;
        EXPECT_LT(b.right, frame - frame / 100) << input;
        EXPECT_LT(b.bottom, frame - frame / 100) << input;
        EXPECT_LE(std::fabs(b.offsetX()), 0.12) << input;
        EXPECT_LE(std::fabs(b.offsetY()), 0.12) << input;
        // As large as fits: the box's longer side spans most of the frame.
        EXPECT_GE(std::max(b.right - b.left, b.bottom - b.top), frame * 85 / 100) << input;
    }
    // The long strip runs north, away from the observer: taller than wide; the wide one across.
    const test::FrameBounds along = test::boundsOf(coloursOf(picture({"long.txt"})), frame, frame);
    const test::FrameBounds across = test::boundsOf(coloursOf(picture({"wide.txt"})), frame, frame);
    EXPECT_GT(along.bottom - along.top, 2 * (along.right - along.left));
    EXPECT_GT(across.right - across.left, 2 * (across.bottom - across.top));
}

// --write-dat writes the surface drawn: the viewer's rule draws the written file as the input, after
// the first view's clicks that standard error gives; only the underside, grey in the input's
// picture, is lit and coloured like the top in the viewer's.
TEST_F(RenderRelief, WrittenSurfaceFileDrawsTheSamePicture) {
    writeFile(folder / "hill.txt",
              matrixOf(40, 40, [](int i, int j) { return 200 + 700 * hill(i, j, 18, 22, 90); }));
    writeFile(folder / "strip.csv", matrixOf(12, 50, [](int i, int j) { return i * j % 7 - 3.5; }));
    writeFile(folder / "plateau.txt", matrixOf(30, 30, [](int i, int j) { return i > 20 ? 5.0 * j : 0.0; }));
    std::vector<std::string> again;
    for (const char* input : {"hill.txt", "strip.csv", "plateau.txt"}) {
        for (const char* exaggeration : {"1", "3.5"}) {
            const Outcome shaped =
                render({input, "--exaggeration", exaggeration, "--step", "RotateObserverElevation=2", "-o",
                        "input.png", "--write-dat", "written.dat"});
            ASSERT_EQ(shaped.status, 0) << shaped.err;
            again = {"written.dat"};
            const std::vector<std::string> steps = test::firstViewStepsIn(shaped.err);
            ASSERT_FALSE(steps.empty()) << shaped.err;
            again.insert(again.end(), steps.begin(), steps.end());
            again.insert(again.end(), {"--step", "RotateObserverElevation=2", "-o", "dat.png"});
            const Outcome viewer = render(again);
            ASSERT_EQ(viewer.status, 0) << viewer.err;
            const std::vector<Rgb> drawn = readPng(folder / "input.png");
            const std::vector<Rgb> written = readPng(folder / "dat.png");
            ASSERT_EQ(drawn.size(), written.size());
            std::size_t grey = 0;
            std::size_t differ = 0;
            for (std::size_t k = 0; k < drawn.size(); ++k) {
                const bool underside = drawn[k].r == 0x99 && drawn[k].g == 0x99 && drawn[k].b == 0x99;
                grey += underside ? 1 : 0;
                differ += !underside && std::memcmp(&drawn[k], &written[k], sizeof(Rgb)) != 0 ? 1 : 0;
            }
            EXPECT_EQ(differ, 0u) << input << " " << exaggeration;
            EXPECT_LT(grey, drawn.size() / 100) << input << " " << exaggeration;
        }
    }
    // A surface data file keeps the viewer's rule and view, whatever the options say.
    again.back() = "options.png";
    again.insert(again.end(), {"--relief", "true", "--exaggeration", "2", "--view", "first"});
    const Outcome dat = render(again);
    EXPECT_EQ(
        dat.err,
        "morvane-render: --relief and --exaggeration are not used: written.dat is drawn by the viewer's "
        "own rule\n");
    EXPECT_EQ(readFile(folder / "options.png"), readFile(folder / "dat.png"));
    // A text input has no ground in metres: --relief true says so and fits the relief.
    const Outcome trueRelief = render({"hill.txt", "--relief", "true", "-o", "true.png"});
    EXPECT_EQ(trueRelief.status, 0);
    EXPECT_EQ(trueRelief.err,
              "morvane-render: hill.txt: --relief true needs a raster whose ground and heights are both "
              "metres; the relief is fitted to the data instead\n");
    ASSERT_EQ(render({"hill.txt", "-o", "fit.png"}).status, 0);
    EXPECT_EQ(readFile(folder / "true.png"), readFile(folder / "fit.png"));
}

}  // namespace
}  // namespace morvane
