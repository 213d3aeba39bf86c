#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ToolProcess.h"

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

// Strips of either direction, and a square, lie inside the frame with white around them, in the
// first view and after three clicks of each observer turn either way.
TEST_F(RenderRelief, StripsLieWhollyInsideTheFrameUnderTheObserverTurns) {
    writeFile(folder / "long.txt", matrixOf(300, 30, [](int i, int j) {
                  return 50 + 40 * std::sin(i / 20.0) + 30 * hill(0, j, 0, 15, 40);
              }));
    writeFile(folder / "wide.txt", matrixOf(30, 300, [](int i, int j) {
                  return 50 + 40 * std::sin(j / 20.0) + 30 * hill(i, 0, 15, 0, 40);
              }));
    writeFile(folder / "square.txt",
              matrixOf(50, 50, [](int i, int j) { return 900 * hill(i, j, 20, 30, 80); }));
    const std::vector<std::vector<std::string>> views = {
        {},
        {"--step", "RotateObserverAzimuth=3"},
        {"--step", "RotateObserverAzimuth=-3"},
        {"--step", "RotateObserverElevation=3"},
        {"--step", "RotateObserverElevation=-3"},
    };
    constexpr int margin = 10;
    for (const char* input : {"long.txt", "wide.txt", "square.txt"}) {
        for (const std::vector<std::string>& view : views) {
            std::vector<std::string> arguments{input};
            arguments.insert(arguments.end(), view.begin(), view.end());
            const std::vector<Rgb> pixels = picture(arguments);
            ASSERT_EQ(pixels.size(), std::size_t{frame * frame});
            int left = frame, right = -1, top = frame, bottom = -1;
            for (int y = 0; y < frame; ++y) {
                for (int x = 0; x < frame; ++x) {
                    if (!pixels[static_cast<std::size_t>(y * frame + x)].white()) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
            }
            const std::string where = std::string(input) + (view.empty() ? "" : " " + view[1]);
            EXPECT_GE(left, margin) << where;
            EXPECT_LT(right, frame - margin) << where;
            EXPECT_GE(top, margin) << where;
            EXPECT_LT(bottom, frame - margin) << where;
            // Centred across the frame, and more than a sliver.
            EXPECT_NEAR((left + right) / 2.0, frame / 2.0, 60) << where;
            EXPECT_GT(right - left, 400) << where;
        }
    }
}

// --write-dat writes the surface drawn: the viewer's rule draws the written file as the input.
TEST_F(RenderRelief, WrittenSurfaceFileDrawsTheSamePicture) {
    writeFile(folder / "hill.txt",
              matrixOf(40, 40, [](int i, int j) { return 200 + 700 * hill(i, j, 18, 22, 90); }));
    writeFile(folder / "strip.csv", matrixOf(12, 50, [](int i, int j) { return i * j % 7 - 3.5; }));
    writeFile(folder / "plateau.txt", matrixOf(30, 30, [](int i, int j) { return i > 20 ? 5.0 * j : 0.0; }));
    for (const char* input : {"hill.txt", "strip.csv", "plateau.txt"}) {
        for (const char* exaggeration : {"1", "3.5"}) {
            const Outcome shaped =
                render({input, "--exaggeration", exaggeration, "--step", "RotateObserverElevation=2", "-o",
                        "input.png", "--write-dat", "written.dat"});
            ASSERT_EQ(shaped.status, 0) << shaped.err;
            const Outcome again =
                render({"written.dat", "--step", "RotateObserverElevation=2", "-o", "dat.png"});
            ASSERT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(readFile(folder / "input.png"), readFile(folder / "dat.png"))
                << input << " " << exaggeration;
        }
    }
    // A surface data file keeps the viewer's rule, whatever the options say.
    const Outcome dat = render({"written.dat", "--step", "RotateObserverElevation=2", "--relief", "true",
                                "--exaggeration", "2", "-o", "options.png"});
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
