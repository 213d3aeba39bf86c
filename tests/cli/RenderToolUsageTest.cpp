/*
 * Runs the built render tool as a subprocess and checks what its user gets to see: the exit
 * status, the text on both output streams and the names left in the folder. Errors in the input or
 * in writing the output exit with 1, errors in the command line with 2. The tests go through the
 * fixture's render(), which starts the tool inside the test's own folder, so relative names such
 * as 'out.png' land there. The remaining tests hold the help and the manual page to each other and
 * to a width of 80 columns.
 */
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
#include "tests/cli/RenderToolFixture.h"
#include "tests/cli/ToolProcess.h"

namespace morvane {
namespace {

TEST_F(RenderTool, InputErrorsExitOneAndWriteNothing) {
    fs::create_directory(folder / "folder.dat");
    writeFile(folder / "malformed.dat", "0 1 1\n3 2\n10 20\n30 x0\n50 60\n");
    // A 2 x 2 grid needs four heights and the text ends after three. The last line has no newline,
    // so the stop is one past its five characters: 3:6.
    writeFile(folder / "short.dat", "0 1 1\n2 2\n1 1 1");
    // The grid's sides are read as whole numbers: '40' is taken and the '.' at column 3 stops the
    // reading.
    writeFile(folder / "fraction.dat", "0 1 1\n40.0 40.0\n");
    // 10,000,000,000 points, with no heights after them. The message points at the line of the
    // sides, so the size is refused before a height is looked for.
    writeFile(folder / "huge.dat", "0 1 1\n100000 100000\n");
    writeFile(folder / "lightonly.dat", "0 1 1\n");
    struct Case {
        const char* input;
        const char* message;
    };
    // Messages that end in 'expected ' are beginnings: what the reader expected is left open.
    const Case cases[] = {
        {"missing.dat", "morvane-render: cannot open 'missing.dat': No such file or directory\n"},
        {"folder.dat", "morvane-render: cannot open 'folder.dat': Is a directory\n"},
        {"malformed.dat", "morvane-render: malformed.dat:4:4: reading stopped: expected "},
        {"short.dat", "morvane-render: short.dat:3:6: reading stopped: expected "},
        {"fraction.dat", "morvane-render: fraction.dat:2:3: reading stopped: expected "},
        {"lightonly.dat", "morvane-render: lightonly.dat:2:1: reading stopped: expected "},
        {"huge.dat", "morvane-render: huge.dat:2:1: the grid is too large"},
    };
    // Taken after the inputs are in place, so the comparison below tells a file the tool added
    // from the ones written here.
    const auto before = namesIn(folder);
    for (const Case& c : cases) {
        for (const char* output : {"out.png", "out.svg"}) {
            const Outcome outcome = render({c.input, "-o", output});
            EXPECT_EQ(outcome.status, 1) << c.input;
            // The error is cut to the length of the expected beginning. A shorter error is
            // compared whole and fails, as substr(0, n) stops at the end of the string.
            EXPECT_EQ(outcome.err.substr(0, std::strlen(c.message)), c.message) << outcome.err;
            EXPECT_EQ(namesIn(folder), before) << c.input << " left a file";
        }
    }
}

// The sample goes to the tool as a separate word like the other arguments, with no shell between,
// so 'Zoom= 2' arrives with its space. Each case looks for a telling part of the message.
TEST_F(RenderTool, UsageErrorsExitTwoInTwoLines) {
    const std::string sample = dataFolder + "/surf40.dat";
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // The click counts cover zero, a fraction, nothing, a lone sign, trailing text, a leading
    // space and a number above the 32-bit limit of 2147483647. For --size, 16385 is one too many
    // and the twenty-digit number exceeds 64 bits as well; neither may wrap round into the valid
    // range.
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
        // The first newline must be the one that opens the closing hint, which proves that the
        // message itself is a single line.
        EXPECT_EQ(outcome.err.find('\n'),
                  outcome.err.size() - std::string("\nsee 'morvane-render --help'\n").size())
            << outcome.err;
        EXPECT_TRUE(outcome.err.ends_with("\nsee 'morvane-render --help'\n")) << outcome.err;
        EXPECT_TRUE(outcome.out.empty());
        // No input was written here and the captured streams lie beside the folder, so it must be
        // empty, not merely unchanged.
        EXPECT_TRUE(namesIn(folder).empty()) << c.message;
    }
}

// -o OUT.dat writes the surface data file, the same bytes as --write-dat, and no picture.
TEST_F(RenderTool, OutputEndingInDatIsTheSurfaceFile) {
    const std::string sample = dataFolder + "/surf40.dat";
    const fs::path byName = folder / "by-name.dat";
    const fs::path byOption = folder / "by-option.dat";
    // ASSERT rather than EXPECT: the comparison below means nothing if either run failed.
    ASSERT_EQ(render({sample, "-o", byName.string(), "--step", "Zoom=2"}).status, 0);
    ASSERT_EQ(render({sample, "--write-dat", byOption.string(), "--step", "Zoom=2"}).status, 0);
    // readFile gives an empty string for a file it cannot open, so two missing files would compare
    // equal without this check.
    EXPECT_FALSE(readFile(byName).empty());
    EXPECT_EQ(readFile(byName), readFile(byOption));
    // Exactly the two data files: a picture beside them would make a third name.
    EXPECT_EQ(namesIn(folder).size(), 2u);
}

TEST_F(RenderTool, HelpPrintsUsageOnStandardOutput) {
    for (const char* help : {"--help", "-h"}) {
        const Outcome outcome = render({help});
        EXPECT_EQ(outcome.status, 0);
        // rfind with position 0 can match only at the start, so this tests the beginning of the
        // text.
        EXPECT_EQ(outcome.out.rfind("usage: morvane-render FILE -o OUT", 0), 0u);
        // Every option and every operation; the rules the options follow are the man page's.
        for (const char* text :
             {"-o OUT", "--step OPERATION=N", "--reset", "--input-format FORMAT", "--band N", "--light X,Y,Z",
              "(default -0.8,1,0.5)", "--max-grid ROWSxCOLS", "--write-dat FILE", "--version", "--help",
              "at most 1000 a step and 10000 in all", "'man morvane-render'"}) {
            EXPECT_NE(outcome.out.find(text), std::string::npos) << text;
        }
        // The names come from the table of operations, so an operation added there but left out of
        // the help fails here.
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
    // regex_match has to cover the whole output, final newline included. Two or three numbers
    // joined by dots pass.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("morvane-render [0-9]+\\.[0-9]+(\\.[0-9]+)?\n")))
        << version.out;
}

// The option names are taken from the tool's own help, not from a list kept here, so an option
// added to the help has to be described in the page too.
TEST_F(RenderTool, ManPageDescribesEveryOptionOfTheHelp) {
    const Outcome help = render({"--help"});
    ASSERT_EQ(help.status, 0);
    std::string man = readFile(MORVANE_MAN_PAGE);
    ASSERT_FALSE(man.empty());
    // The man page writes each dash as "\-".
    man = std::regex_replace(man, std::regex(R"(\\-)"), "-");
    // An option line starts with two spaces; '-h, ' is skipped so that '-h, --help' gives
    // '--help'. The capture ends at the first character that is no small letter or dash: '  --band
    // N' gives '--band'.
    static const std::regex option(R"(\n  (?:-h, )?(-o|--[a-z-]+))");
    int options = 0;
    // The iterator points into help.out, which must stay alive and unchanged while the loop runs.
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
         it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        ++options;
        // An option without a value has a .B line to itself; on a .BI line a space and the value
        // follow the name. Without that closing newline or space, '--colour' would be satisfied by
        // '--colour-bar'.
        EXPECT_TRUE(man.find("\n.B " + name + "\n") != std::string::npos ||
                    man.find("\n.BI " + name + " ") != std::string::npos)
            << name << " is in --help but not described in the man page";
    }
    // Guards the loop above: if the help were laid out differently, the pattern might find nothing
    // and no check would run.
    EXPECT_GT(options, 10);
    // The long explanations that --help leaves to the page.
    const std::string joined = std::regex_replace(man, std::regex("\n"), " ");
    // A phrase may be broken across two lines of the page's source, so it is sought in the joined
    // text, where a break reads as a space.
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
        // The search goes on from the last heading found, so a heading that stands too early
        // counts as missing.
        at = man.find(std::string("\n.SH ") + section + "\n", at);
        // The test has to stop here: without the ENVIRONMENT or SEE ALSO heading, substr below
        // would get npos and throw.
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
    // Where man is missing or fails, the status is not zero and the page's source is measured
    // instead.
    if (std::system("man --version > /dev/null 2>&1") == 0) {
        const fs::path laidOut = folder / "page.txt";
        // MANWIDTH fixes the width whatever the terminal, and -l reads the page from the given
        // path instead of looking it up among the installed ones. The quotes keep a path with
        // spaces in one piece.
        const std::string command = std::string("MANWIDTH=80 man -l '") + MORVANE_MAN_PAGE + "' > '" +
                                    laidOut.string() + "' 2> /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        text = readFile(laidOut);
        // An empty layout would pass the width check below, so a known heading is required first.
        EXPECT_NE(text.find("EXIT STATUS"), std::string::npos);
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

// The command line and the input are good here and the failure comes from the file system, so the
// status is 1 and not 2.
TEST_F(RenderTool, OutputThatCannotBeWrittenExitsOne) {
    const std::string sample = dataFolder + "/surf40.dat";
    const Outcome missingFolder = render({sample, "-o", "no/such/folder/a.png"});
    EXPECT_EQ(missingFolder.status, 1);
    EXPECT_EQ(missingFolder.err,
              "morvane-render: cannot write 'no/such/folder/a.png': No such file or directory\n");

    // An existing folder of that name is left as it was, and no temporary file stays beside it.
    fs::create_directory(folder / "taken.svg");
    // A file inside gives the folder something to lose, which the last check looks for.
    writeFile(folder / "taken.svg" / "inside", "keep");
    const Outcome taken = render({sample, "-o", "taken.svg"});
    EXPECT_EQ(taken.status, 1);
    // 41 is the length of the expected text up to its last colon; the reason that follows is not
    // compared.
    EXPECT_EQ(taken.err.substr(0, 41), "morvane-render: cannot write 'taken.svg':");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"taken.svg"});
    EXPECT_EQ(namesIn(folder / "taken.svg"), std::vector<std::string>{"inside"});
}

}  // namespace
}  // namespace morvane
