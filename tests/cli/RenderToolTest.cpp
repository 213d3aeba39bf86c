#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/recording/RecordingWindow.h"
#include "scene/Commands.h"
#include "scene/Scene.h"
#include "tests/cli/ToolProcess.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

const std::string dataFolder = MORVANE_DATA;

struct Polygon {
    platform::WindowPoint corners[3];
    platform::Colour colour = 0;
};

std::vector<Polygon> polygons(const std::string& svg) {
    static const std::regex pattern(
        R"re(<polygon points="(-?\d+),(-?\d+) (-?\d+),(-?\d+) (-?\d+),(-?\d+)" fill="#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})"/>)re");
    std::vector<Polygon> result;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), pattern); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        Polygon p;
        for (int k = 0; k < 3; ++k) {
            p.corners[k] = {std::stoi(m[1 + 2 * k]), std::stoi(m[2 + 2 * k])};
        }
        const auto byte = [&m](int i) {
            return static_cast<platform::Colour>(std::stoul(m[i], nullptr, 16));
        };
        p.colour = byte(7) | byte(8) << 8 | byte(9) << 16;  // #rrggbb to 0x00BBGGRR
        result.push_back(p);
    }
    return result;
}

std::string describe(const platform::WindowPoint (&c)[3], platform::Colour colour) {
    std::ostringstream text;
    text << "(" << c[0].x << "," << c[0].y << ") (" << c[1].x << "," << c[1].y << ") (" << c[2].x << ","
         << c[2].y << ") colour " << std::hex << colour;
    return text.str();
}

// A surface file of rows x cols with distinct heights, so that triangles differ.
std::string gridFile(int rows, int cols) {
    std::ostringstream text;
    text << "0.3 1 0.6\n" << rows << " " << cols << "\n";
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            text << 10 + 3 * i + j * j % 7 << (j + 1 < cols ? " " : "\n");
        }
    }
    return text.str();
}

// What the viewer paints for the same clicks: the same Scene calls, on the recording back end.
// `steps` uses the tool's own arguments ("--step", "Op=N", "--reset").
std::vector<platform::Event> viewerFills(const std::string& file, const std::vector<std::string>& steps) {
    Scene scene;
    platform::Window window;
    scene.openSurface(file.c_str());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] == "--reset") {
            scene.command(cmd::Reset, window);
            continue;
        }
        const std::string& step = steps[++i];  // after "--step"
        const std::string name = step.substr(0, step.find('='));
        const long clicks = std::stol(step.substr(step.find('=') + 1));
        for (const OperationName& operation : operations) {
            if (name == operation.menuText) {
                scene.command(operation.command, window);
            }
        }
        for (long k = 0; k < std::labs(clicks); ++k) {
            scene.step(clicks > 0 ? StepUp : StepDown);
            platform::invalidate(window);
        }
    }
    window.clearLog();
    platform::invalidate(window);
    scene.paint(window);
    const auto cycles = window.paintCycles();
    return cycles.empty() ? std::vector<platform::Event>{} : cycles.back().fills;
}

class RenderTool : public ToolRun {
protected:
    // Renders to SVG and expects it to agree, triangle for triangle, with the viewer's frame.
    void expectSameAsViewer(const std::string& file, const std::vector<std::string>& steps,
                            std::size_t expectedCount) {
        std::vector<std::string> arguments{file, "-o", "frame.svg"};
        arguments.insert(arguments.end(), steps.begin(), steps.end());
        const Outcome outcome = render(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::vector<Polygon> drawn = polygons(readFile(folder / "frame.svg"));
        const std::vector<platform::Event> viewer = viewerFills(file, steps);
        ASSERT_EQ(drawn.size(), expectedCount);
        ASSERT_EQ(viewer.size(), expectedCount);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            ASSERT_EQ(describe(drawn[i].corners, drawn[i].colour),
                      describe(viewer[i].corners, viewer[i].colour))
                << "triangle " << i << " in paint order";
        }
    }
};

TEST_F(RenderTool, SvgHasOnePolygonPerTriangle) {
    struct Case {
        int rows;
        int cols;
        std::size_t polygons;
    };
    for (const Case c :
         {Case{2, 2, 2}, Case{3, 3, 8}, Case{2, 5, 8}, Case{4, 3, 12}, Case{1, 4, 0}, Case{5, 1, 0}}) {
        writeFile(folder / "grid.dat", gridFile(c.rows, c.cols));
        const Outcome outcome = render({"grid.dat", "-o", "grid.svg"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string svg = readFile(folder / "grid.svg");
        EXPECT_EQ(polygons(svg).size(), c.polygons) << c.rows << " x " << c.cols;
        EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"750\" height=\"750\""),
                  std::string::npos);
        // The white background comes before every triangle.
        const auto background =
            svg.find("<rect x=\"0\" y=\"0\" width=\"750\" height=\"750\" fill=\"#ffffff\"/>");
        ASSERT_NE(background, std::string::npos);
        EXPECT_LT(background, svg.find("<polygon"));
        EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    }
}

TEST_F(RenderTool, SmallGridPaintsColumnByColumn) {
    // 3 x 3 heights: 4 triangle rows, 2 triangle columns, drawn (0,0) (1,0) (2,0) (3,0) (0,1) ...
    writeFile(folder / "grid.dat", gridFile(3, 3));
    expectSameAsViewer((folder / "grid.dat").string(), {}, 8);

    // The order seen from the shared corners alone: triangle (1,0) is B D C of the first cell
    // A B C, triangle (2,0) starts at the first cell's C, and (0,1) starts at its B.
    const Outcome outcome = render({"grid.dat", "-o", "grid.svg"});
    ASSERT_EQ(outcome.status, 0);
    const auto drawn = polygons(readFile(folder / "grid.svg"));
    ASSERT_EQ(drawn.size(), 8u);
    const auto same = [](platform::WindowPoint a, platform::WindowPoint b) {
        return a.x == b.x && a.y == b.y;
    };
    EXPECT_TRUE(same(drawn[1].corners[0], drawn[0].corners[1]));
    EXPECT_TRUE(same(drawn[1].corners[2], drawn[0].corners[2]));
    EXPECT_TRUE(same(drawn[2].corners[0], drawn[0].corners[2]));
    EXPECT_TRUE(same(drawn[4].corners[0], drawn[0].corners[1]));
    EXPECT_TRUE(same(drawn[5].corners[2], drawn[1].corners[1]));
}

TEST_F(RenderTool, SurfaceAfterStepsOfEveryOperationAgreesWithTheViewer) {
    const std::string surf40 = dataFolder + "/surf40.dat";
    expectSameAsViewer(surf40, {}, 3042);
    expectSameAsViewer(
        surf40,
        {"--step", "TranslationX=2", "--step", "TranslationY=-1", "--step", "TranslationZ=3", "--step",
         "RotateObserverAzimuth=4", "--step", "RotateObserverElevation=-3", "--step", "RotateLightAzimuth=5",
         "--step", "RotateLightElevation=-2", "--step", "Zoom=2", "--step", "Zoom=-1"},
        3042);
    // Reset in the sequence, and turns beyond the limit of a quarter right angle.
    expectSameAsViewer(surf40,
                       {"--step", "Zoom=3", "--step", "RotateLightElevation=7", "--reset", "--step",
                        "RotateObserverAzimuth=12", "--step", "RotateObserverElevation=-11", "--step",
                        "RotateObserverAzimuth=-2", "--step", "TranslationY=4"},
                       3042);
}

TEST_F(RenderTool, NonSquareAndNegativeSamplesAgreeWithTheViewer) {
    expectSameAsViewer(dataFolder + "/ridge24x60.dat", {"--step", "RotateObserverElevation=3"}, 46u * 59u);
    expectSameAsViewer(dataFolder + "/basin32.dat", {"--step", "RotateObserverElevation=6"}, 62u * 31u);
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::vector<Rgb> readPng(const fs::path& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0 || image.width != 750 ||
        image.height != 750) {
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> bytes(750 * 750 * 3);
    if (png_image_finish_read(&image, nullptr, bytes.data(), 750 * 3, nullptr) == 0) {
        return {};
    }
    std::vector<Rgb> pixels(750 * 750);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    }
    return pixels;
}

TEST_F(RenderTool, PngOfTheFlatTwoByTwoGrid) {
    // Four equal heights lie in the plane y = 1200, lit straight from above: both triangles are
    // pure green. In the default view the corners land at (208,208), (160,160), (375,208) and
    // (375,160): a trapezoid with a slanted left edge x = y.
    writeFile(folder / "flat.dat", "0 1 0\n2 2\n5 5\n5 5\n");
    const Outcome outcome = render({"flat.dat", "-o", "flat.png"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto pixels = readPng(folder / "flat.png");
    ASSERT_EQ(pixels.size(), 750u * 750u);
    const Rgb green{0, 255, 0};
    const Rgb white{255, 255, 255};
    auto at = [&pixels](int x, int y) { return pixels[static_cast<std::size_t>(y) * 750 + x]; };

    EXPECT_EQ(at(300, 180), green);
    EXPECT_EQ(at(300, 160), green);  // the top edge y = 160 is in
    EXPECT_EQ(at(300, 159), white);
    EXPECT_EQ(at(300, 207), green);
    EXPECT_EQ(at(300, 208), white);  // the bottom edge y = 208 is out
    EXPECT_EQ(at(185, 185), green);  // on the left edge: in
    EXPECT_EQ(at(184, 185), white);
    EXPECT_EQ(at(374, 170), green);  // the right edge x = 375 is out
    EXPECT_EQ(at(375, 170), white);
    // Row y holds x = y .. 374; the two triangles share their diagonal without a gap.
    std::size_t filled = 0;
    for (const Rgb& p : pixels) {
        filled += p == green ? 1 : 0;
        ASSERT_TRUE(p == green || p == white);
    }
    EXPECT_EQ(filled, 9192u);

    // The SVG of the same frame has the same two triangles.
    ASSERT_EQ(render({"flat.dat", "-o", "flat.svg"}).status, 0);
    const auto drawn = polygons(readFile(folder / "flat.svg"));
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(describe(drawn[0].corners, drawn[0].colour), "(208,208) (160,160) (375,208) colour ff00");
    EXPECT_EQ(describe(drawn[1].corners, drawn[1].colour), "(160,160) (375,160) (375,208) colour ff00");
}

TEST_F(RenderTool, InputErrorsExitOneAndWriteNothing) {
    fs::create_directory(folder / "folder.dat");
    writeFile(folder / "malformed.dat", "0 1 1\n3 2\n10 20\n30 x0\n50 60\n");
    writeFile(folder / "short.dat", "0 1 1\n2 2\n1 1 1");
    writeFile(folder / "fraction.dat", "0 1 1\n40.0 40.0\n");
    writeFile(folder / "huge.dat", "0 1 1\n100000 100000\n");
    writeFile(folder / "lightonly.dat", "0 1 1\n");
    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"missing.dat", "morvane-render: cannot open 'missing.dat': No such file or directory\n"},
        {"folder.dat", "morvane-render: cannot open 'folder.dat': Is a directory\n"},
        {"malformed.dat", "morvane-render: malformed.dat:4:4: reading stopped: expected "},
        {"short.dat", "morvane-render: short.dat:3:6: reading stopped: expected "},
        {"fraction.dat", "morvane-render: fraction.dat:2:3: reading stopped: expected "},
        {"lightonly.dat", "morvane-render: lightonly.dat:2:1: reading stopped: expected "},
        {"huge.dat", "morvane-render: huge.dat:2:1: the grid is too large"},
    };
    const auto before = namesIn(folder);
    for (const Case& c : cases) {
        for (const char* output : {"out.png", "out.svg"}) {
            const Outcome outcome = render({c.input, "-o", output});
            EXPECT_EQ(outcome.status, 1) << c.input;
            EXPECT_EQ(outcome.err.substr(0, std::strlen(c.message)), c.message) << outcome.err;
            EXPECT_EQ(namesIn(folder), before) << c.input << " left a file";
        }
    }
}

TEST_F(RenderTool, UsageErrorsExitTwoInTwoLines) {
    const std::string sample = dataFolder + "/surf40.dat";
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{sample, "-o", "a.png", "--step", "Spin=1"}, "unknown operation 'Spin'"},
        {{sample, "-o", "a.png", "--step", "zoom=1"}, "unknown operation 'zoom': did you mean 'Zoom'?"},
        {{sample, "-of", "PNG", "a.png"}, "-of is GDAL's way to name a format"},
        {{sample, "-o", "a.png", "--step", "Zoom=0"}, "must be a non-zero whole number"},
        {{sample, "-o", "a.png", "--step", "Zoom=1.5"}, "must be a non-zero whole number"},
        {{sample, "-o", "a.png", "--step", "Zoom="}, "must be a non-zero whole number"},
        {{sample, "-o", "a.png", "--step", "Zoom=-"}, "must be a non-zero whole number"},
        {{sample, "-o", "a.png", "--step", "Zoom=2x"}, "must be a non-zero whole number"},
        {{sample, "-o", "a.png", "--step", "Zoom= 2"}, "must be a non-zero whole number"},
        {{sample, "-o", "a.png", "--step", "Zoom=3000000000"}, "must be a non-zero whole number"},
        {{sample, "-o", "a.png", "--step", "Zoom"}, "--step needs OPERATION=N"},
        {{sample, "-o", "a.png", "--step"}, "--step needs a value: --step OPERATION=N"},
        {{sample, "-o", "a.png", "--zoom"}, "unknown option '--zoom'"},
        {{sample, "-o"}, "-o needs a value: -o OUT"},
        {{sample, "-o", "a.png", "-o", "b.png"}, "-o is given twice; give one output"},
        {{sample, "-o", "a.png", "-V"}, "unknown option '-V'"},
        {{sample, "-o", "-"}, "-o - writes to standard output: name its kind with --format"},
        {{sample}, "no output given"},
        {{"-o", "a.png"}, "no surface file given"},
        {{sample, sample, "-o", "a.png"}, "one surface file only"},
        {{sample, "-o", "png"}, "must end in .png, .svg, .gif, .webp or .html"},
        {{sample, "-o", "a.gif"}, "the output 'a.gif' is an animation: add --demo or --animate"},
        {{sample, "-o", "a.png", "--demo"},
         "--demo writes an animation: the output 'a.png' must end in .gif or .webp"},
        {{sample, "-o", "a.svg", "--animate"}, "--animate writes an animation"},
        {{sample, "-o", "a.gif", "--demo", "--animate"}, "--demo and --animate cannot be combined"},
        {{sample, "-o", "a.gif", "--demo", "--step", "Zoom=1"}, "it takes no --step or --reset"},
        {{sample, "-o", "a.webp", "--demo", "--reset"}, "it takes no --step or --reset"},
        {{sample, "-o", "a.png", "--delay", "100"}, "--delay sets the frame time of --animate"},
        {{sample, "-o", "a.gif", "--animate", "--delay", "0"},
         "--delay must be a whole number of milliseconds"},
        {{sample, "-o", "a.gif", "--animate", "--delay", "60001"}, "from 1 to 60000, got '60001'"},
        {{sample, "-o", "a.png", "--size", "0"},
         "--size must be a whole number of pixels from 1 to 16384, got '0'"},
        {{sample, "-o", "a.png", "--size", "16385"},
         "--size must be a whole number of pixels from 1 to 16384"},
        {{sample, "-o", "a.png", "--size", "-750"}, "--size"},
        {{sample, "-o", "a.png", "--size", "7.5e2"}, "--size must be a whole number of pixels"},
        {{sample, "-o", "a.png", "--size", "99999999999999999999"},
         "--size must be a whole number of pixels"},
        {{sample, "-o", "a.webp", "--demo", "--size", "16384"}, "a WebP frame is at most 16383 pixels"},
        {{}, "no surface file given"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = render(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.message;
        // Two lines: what is wrong, and where to read more.
        EXPECT_TRUE(outcome.err.starts_with("morvane-render: ")) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'),
                  outcome.err.size() - std::string("\nsee 'morvane-render --help'\n").size())
            << outcome.err;
        EXPECT_TRUE(outcome.err.ends_with("\nsee 'morvane-render --help'\n")) << outcome.err;
        EXPECT_TRUE(outcome.out.empty());
        EXPECT_TRUE(namesIn(folder).empty()) << c.message;
    }
}

// -o OUT.dat writes the surface data file, the same bytes as --write-dat, and no picture.
TEST_F(RenderTool, OutputEndingInDatIsTheSurfaceFile) {
    const std::string sample = dataFolder + "/surf40.dat";
    const fs::path byName = folder / "by-name.dat";
    const fs::path byOption = folder / "by-option.dat";
    ASSERT_EQ(render({sample, "-o", byName.string(), "--step", "Zoom=2"}).status, 0);
    ASSERT_EQ(render({sample, "--write-dat", byOption.string(), "--step", "Zoom=2"}).status, 0);
    EXPECT_FALSE(readFile(byName).empty());
    EXPECT_EQ(readFile(byName), readFile(byOption));
    EXPECT_EQ(namesIn(folder).size(), 2u);
}

TEST_F(RenderTool, HelpPrintsUsageOnStandardOutput) {
    for (const char* help : {"--help", "-h"}) {
        const Outcome outcome = render({help});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out.rfind("usage: morvane-render FILE -o OUT", 0), 0u);
        // Every option and every operation; the rules the options follow are the man page's.
        for (const char* text :
             {"-o OUT", "--step OPERATION=N", "--reset", "--input-format FORMAT", "--band N", "--light X,Y,Z",
              "(default -0.8,1,0.5)", "--max-grid ROWSxCOLS", "--write-dat FILE", "--version", "--help",
              "at most 1000 a step and 10000 in all", "'man morvane-render'"}) {
            EXPECT_NE(outcome.out.find(text), std::string::npos) << text;
        }
        for (const OperationName& operation : operations) {
            EXPECT_NE(outcome.out.find(std::string(" ") + operation.menuText), std::string::npos);
        }
        EXPECT_TRUE(outcome.err.empty());
        // Every line fits in 80 columns.
        std::istringstream lines(outcome.out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 80u) << line;
        }
    }
    const Outcome version = render({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("morvane-render [0-9]+\\.[0-9]+(\\.[0-9]+)?\n")))
        << version.out;
}

TEST_F(RenderTool, ManPageDescribesEveryOptionOfTheHelp) {
    const Outcome help = render({"--help"});
    ASSERT_EQ(help.status, 0);
    std::string man = readFile(MORVANE_MAN_PAGE);
    ASSERT_FALSE(man.empty());
    // The man page writes each dash as "\-".
    man = std::regex_replace(man, std::regex(R"(\\-)"), "-");
    static const std::regex option(R"(\n  (?:-h, )?(-o|--[a-z-]+))");
    int options = 0;
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
         it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        ++options;
        EXPECT_TRUE(man.find("\n.B " + name + "\n") != std::string::npos ||
                    man.find("\n.BI " + name + " ") != std::string::npos)
            << name << " is in --help but not described in the man page";
    }
    EXPECT_GT(options, 10);
    // The long explanations that --help leaves to the page.
    const std::string joined = std::regex_replace(man, std::regex("\n"), " ");
    for (const char* text : {"lowest valid height", "mean of its valid heights", "at most 1000 clicks",
                             "is reduced before the model is built", "SIGTERM, SIGINT or SIGHUP"}) {
        EXPECT_NE(joined.find(text), std::string::npos) << text;
    }
}

// The page has the sections a reader looks for, in that order, and every line fits in 80 columns:
// as man lays it out where man is installed, else as written.
TEST_F(RenderTool, ManPageHasItsSectionsWithinEightyColumns) {
    const std::string man = readFile(MORVANE_MAN_PAGE);
    std::size_t at = 0;
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                                "EXAMPLES", "FILES", "BUGS", "AUTHORS", "SEE ALSO"}) {
        at = man.find(std::string("\n.SH ") + section + "\n", at);
        ASSERT_NE(at, std::string::npos) << section << " is missing or out of order";
    }
    // The variables the tool and its raster helper read, and the tools of the field beside it.
    const std::string environment = man.substr(man.find("\n.SH ENVIRONMENT\n"));
    for (const char* variable : {"MORVANE_VIEWER_PAGE", "TMPDIR", "GDAL_DATA", "PROJ_DATA"}) {
        EXPECT_NE(environment.find(variable), std::string::npos) << variable;
    }
    const std::string seeAlso = man.substr(man.find("\n.SH SEE ALSO\n"));
    for (const char* page : {"gdal_translate (1)", "gdaldem (1)", "gnuplot (1)"}) {
        EXPECT_NE(seeAlso.find(std::string(".BR ") + page), std::string::npos) << page;
    }
    std::string text = man;
    if (std::system("man --version > /dev/null 2>&1") == 0) {
        const fs::path laidOut = folder / "page.txt";
        const std::string command = std::string("MANWIDTH=80 man -l '") + MORVANE_MAN_PAGE + "' > '" +
                                    laidOut.string() + "' 2> /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        text = readFile(laidOut);
        EXPECT_NE(text.find("EXIT STATUS"), std::string::npos);
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST_F(RenderTool, OutputThatCannotBeWrittenExitsOne) {
    const std::string sample = dataFolder + "/surf40.dat";
    const Outcome missingFolder = render({sample, "-o", "no/such/folder/a.png"});
    EXPECT_EQ(missingFolder.status, 1);
    EXPECT_EQ(missingFolder.err,
              "morvane-render: cannot write 'no/such/folder/a.png': No such file or directory\n");

    // An existing folder of that name is left as it was, and no temporary file stays beside it.
    fs::create_directory(folder / "taken.svg");
    writeFile(folder / "taken.svg" / "inside", "keep");
    const Outcome taken = render({sample, "-o", "taken.svg"});
    EXPECT_EQ(taken.status, 1);
    EXPECT_EQ(taken.err.substr(0, 41), "morvane-render: cannot write 'taken.svg':");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"taken.svg"});
    EXPECT_EQ(namesIn(folder / "taken.svg"), std::vector<std::string>{"inside"});
}

TEST_F(RenderTool, FailedRunLeavesAnEarlierPictureAloneAndASuccessfulOneReplacesIt) {
    writeFile(folder / "bad.dat", "0 1 1\n2 2\n1 x\n");
    writeFile(folder / "picture.svg", "earlier");
    EXPECT_EQ(render({"bad.dat", "-o", "picture.svg"}).status, 1);
    EXPECT_EQ(readFile(folder / "picture.svg"), "earlier");

    writeFile(folder / "good.dat", gridFile(2, 2));
    EXPECT_EQ(render({"good.dat", "-o", "picture.svg"}).status, 0);
    EXPECT_EQ(polygons(readFile(folder / "picture.svg")).size(), 2u);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"bad.dat", "good.dat", "picture.svg"}));
    // Written like any new file, not private to its owner.
    struct stat info {};
    ASSERT_EQ(stat((folder / "picture.svg").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IRGRP, 0u);
}

TEST_F(RenderTool, FileNamesThatStartWithADash) {
    writeFile(folder / "-grid.dat", gridFile(3, 3));
    writeFile(folder / "--grid.dat", gridFile(2, 2));
    const Outcome dash = render({"-o", "-a.svg", "--", "-grid.dat"});
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(polygons(readFile(folder / "-a.svg")).size(), 8u);

    const Outcome ended = render({"-o", "b.svg", "--", "--grid.dat"});
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(polygons(readFile(folder / "b.svg")).size(), 2u);

    // Without "--" each is an unknown option, never taken for a file.
    EXPECT_EQ(render({"--grid.dat", "-o", "c.svg"}).status, 2);
    EXPECT_EQ(render({"-grid.dat", "-o", "c.svg"}).status, 2);
}

TEST_F(RenderTool, StepSpellingsAndOrder) {
    writeFile(folder / "grid.dat", gridFile(4, 4));
    ASSERT_EQ(render({"grid.dat", "-o", "a.svg", "--step", "Zoom=2", "--step", "TranslationX=1"}).status, 0);
    ASSERT_EQ(render({"grid.dat", "--step=Zoom=+2", "--step=TranslationX=1", "-o", "b.svg"}).status, 0);
    ASSERT_EQ(render({"grid.dat", "-o", "c.svg", "--step", "TranslationX=1", "--step", "Zoom=2"}).status, 0);
    EXPECT_EQ(readFile(folder / "a.svg"), readFile(folder / "b.svg"));
    // Zooming scales the translation too: the order of the steps shows.
    EXPECT_NE(readFile(folder / "a.svg"), readFile(folder / "c.svg"));
}

TEST(Samples, GeneratorMakesTheBundledFiles) {
    std::string pattern = (fs::temp_directory_path() / "morvane-samples-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const Outcome outcome = runIn(folder, MORVANE_MAKE_SAMPLES, {"."});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    for (const char* name : {"surf40.dat", "ridge24x60.dat", "basin32.dat"}) {
        EXPECT_EQ(readFile(folder / name), readFile(fs::path(dataFolder) / name)) << name;
    }
    fs::remove_all(folder);

    // surf40.dat is 40 x 40 and basin32.dat goes below zero.
    std::istringstream surf40(readFile(fs::path(dataFolder) / "surf40.dat"));
    double light[3];
    int rows = 0;
    int cols = 0;
    surf40 >> light[0] >> light[1] >> light[2] >> rows >> cols;
    EXPECT_EQ(rows, 40);
    EXPECT_EQ(cols, 40);
    EXPECT_NE(readFile(fs::path(dataFolder) / "basin32.dat").find(" -"), std::string::npos);
}

}  // namespace
}  // namespace morvane
