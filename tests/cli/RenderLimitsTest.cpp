#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ToolProcess.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

const std::string sample = std::string(MORVANE_DATA) + "/surf40.dat";

class RenderLimits : public ToolRun {
protected:
    Outcome render(const std::vector<std::string>& arguments, const std::function<void()>& inChild = {}) {
        return ToolRun::render(arguments, [&inChild] {
            alarm(60);  // a tool that blocks is killed, and the test fails instead of hanging
            if (inChild) {
                inChild();
            }
        });
    }
};

TEST_F(RenderLimits, ShortSurfaceFileIsRejectedBeforeAnyGridIsBuilt) {
    // Counts that promise millions of heights in a file of twenty bytes.
    writeFile(folder / "small.dat", "0 1 1\n2 2\n1 2\n3 4\n");
    const Outcome small = render({"small.dat", "-o", "small.png"});
    ASSERT_EQ(small.status, 0) << small.err;
    for (const char* counts : {"2048 2048", "4194304 1", "1 4194304"}) {
        writeFile(folder / "short.dat", std::string("0 1 1\n") + counts + "\n");
        const Outcome outcome = render({"short.dat", "-o", "short.png"});
        EXPECT_EQ(outcome.status, 1) << counts;
        EXPECT_EQ(outcome.err,
                  "morvane-render: short.dat:3:1: reading stopped: expected a real number for height row 1, "
                  "column 1\n");
        EXPECT_LT(outcome.maxResidentKb - small.maxResidentKb, 50 * 1024) << counts;
        EXPECT_FALSE(fs::exists(folder / "short.png"));
    }
}

TEST_F(RenderLimits, TextIsHeldAsNumbersOnly) {
    // A line of eight million empty fields: eight bytes each as numbers, several times that as text.
    writeFile(folder / "small.csv", "1,2\n3,4\n");
    const Outcome small = render({"small.csv", "-o", "small.png"});
    ASSERT_EQ(small.status, 0) << small.err;
    writeFile(folder / "commas.csv", std::string(std::size_t{8} << 20, ',') + "\n");
    const Outcome outcome = render({"commas.csv", "-o", "commas.png"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("morvane-render: commas.csv: no valid height"), std::string::npos)
        << outcome.err;
    EXPECT_LT(outcome.maxResidentKb - small.maxResidentKb, 200 * 1024);
}

// Writes `count` lines made by `line`, a line at a time: the test holds no file whole, since the
// tool's peak memory counts what the test held when it started it.
template <class Line>
void writeLines(const fs::path& path, int count, Line line) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < count; ++i) {
        out << line(i) << '\n';
    }
}

TEST_F(RenderLimits, TextTakesAtMostFourBytesAnInputByteBesideItsGrid) {
    // A field of one byte in the file is eight as a number: a line is never held whole. Its
    // 16773121 fields are the commas and one more.
    const std::string piece = '7' + std::string(4095, ',');
    for (const char* name : {"wide.csv", "wide.xyz"}) {
        std::ofstream out(folder / name, std::ios::binary);
        for (int i = 0; i < 4096; ++i) {
            out << piece;
        }
        out << '\n';
    }
    // Four million rows of one column: nothing to draw, said before a model of them is built.
    writeLines(folder / "tall.txt", 4194304,
               [](int i) { return std::string(1, static_cast<char>('0' + i % 10)); });
    // An ordinary matrix of numbers, reduced.
    writeLines(folder / "matrix.txt", 1024, [](int i) {
        std::string row;
        for (int j = 0; j < 1024; ++j) {
            row += std::to_string((i * 31 + j * 17) % 1000) + "." + std::to_string(j % 10) + " ";
        }
        return row;
    });
    // Under AddressSanitizer the allocator keeps freed memory for a while, to catch late uses; the
    // bound is on what the tool holds.
    const auto heldOnly = [] {
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
    };
    writeFile(folder / "small.csv", "1,2\n3,4\n");
    const Outcome small = render({"small.csv", "-o", "small.png"}, heldOnly);
    ASSERT_EQ(small.status, 0) << small.err;
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
        long gridKb;  // the grid that is kept, as the model's heights
    };
    const Case cases[] = {
        {{"wide.csv", "--max-grid", "2x64", "-o", "wide.png"},
         0,
         "morvane-render: wide.csv: reduced 1 x 16773121 to 1 x 64 by averaging blocks of 1 x 262081 cells\n"
         "morvane-render: nothing to draw: wide.csv gives 1 x 64 points, and a surface needs at least 2 x 2; "
         "the picture is blank\n",
         0},
        {{"wide.xyz", "-o", "wide.png"},
         1,
         "morvane-render: wide.xyz:1: '7" + std::string(59, ',') +
             "...': 16773121 "
             "values, but a point of XYZ has 3 (x, y, z)\n",
         0},
        {{"tall.txt", "-o", "tall.png"},
         0,
         "morvane-render: nothing to draw: tall.txt gives 4194304 x 1 points, and a surface needs at least 2 "
         "x 2; "
         "the picture is blank\n",
         4194304 * 8 / 1024},
        {{"matrix.txt", "--max-grid", "64x64", "-o", "matrix.png"},
         0,
         "morvane-render: matrix.txt: reduced 1024 x 1024 to 64 x 64 by averaging blocks of 16 x 16 cells\n",
         0},
    };
    for (const Case& c : cases) {
        const Outcome outcome = render(c.arguments, heldOnly);
        EXPECT_EQ(outcome.status, c.status) << c.arguments[0];
        EXPECT_EQ(outcome.err, c.err);
        const auto bytes = static_cast<long>(fs::file_size(folder / c.arguments[0]));
        EXPECT_LT(outcome.maxResidentKb - small.maxResidentKb, 4 * bytes / 1024 + c.gridKb + 16 * 1024)
            << c.arguments[0];
    }
}

TEST_F(RenderLimits, ClicksAboveTheCapsAreRefusedAtOnce) {
    writeFile(folder / "grid.dat", "0 1 1\n2 2\n1 2\n3 4\n");
    const std::string perStep = "must be a non-zero whole number from -1000 to 1000";
    const std::string inAll = "the steps ask for more than 10000 clicks in all";
    std::vector<std::string> elevenThousand{"grid.dat", "-o", "a.png"};
    for (int i = 0; i < 11; ++i) {
        elevenThousand.insert(elevenThousand.end(),
                              {"--step", i % 2 == 0 ? "Zoom=1000" : "TranslationX=-1000"});
    }
    // Each Reset rebuilds the model: it counts as a click.
    std::vector<std::string> resets(elevenThousand.begin(), elevenThousand.end() - 2);
    resets.push_back("--reset");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"grid.dat", "-o", "a.png", "--step", "Zoom=2147483647"}, perStep},
        {{"grid.dat", "-o", "a.png", "--step", "Zoom=1001"}, perStep},
        {{"grid.dat", "-o", "a.png", "--step", "TranslationY=-1001"}, perStep},
        {{"grid.dat", "-o", "a.png", "--step", "Zoom=000000000000000000001001"}, perStep},
        {elevenThousand, inAll},
        {resets, inAll},
    };
    for (const Case& c : cases) {
        const Outcome outcome = render(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments.back();
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"grid.dat"});
    }

    // The caps themselves are allowed, and a count may carry leading zeros and a plus sign.
    std::vector<std::string> tenThousand(elevenThousand.begin(), elevenThousand.end() - 2);
    EXPECT_EQ(render(tenThousand).status, 0);
    ASSERT_EQ(render({"grid.dat", "-o", "one.svg", "--step", "Zoom=1"}).status, 0);
    for (const char* count : {"00000000001", "+1", "+00001"}) {
        const Outcome outcome =
            render({"grid.dat", "-o", "same.svg", "--step", std::string("Zoom=") + count});
        EXPECT_EQ(outcome.status, 0) << count << ": " << outcome.err;
        EXPECT_EQ(readFile(folder / "same.svg"), readFile(folder / "one.svg")) << count;
    }
}

TEST_F(RenderLimits, RunningOutOfMemoryEndsWithStatusOneAndTheReason) {
    // 800 x 800 heights need one block of 5 MB: above what this copy of the tool can allocate.
    std::ostringstream text;
    text << "0 1 1\n800 800\n";
    for (int i = 0; i < 800 * 800; ++i) {
        text << (i % 7 == 0 ? "2 " : "1 ");  // not flat: that would be said first
    }
    writeFile(folder / "big.dat", text.str());
    const Outcome outcome = runIn(folder, MORVANE_RENDER_OUT_OF_MEMORY, {"big.dat", "-o", "big.png"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "morvane-render: out of memory\n");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"big.dat"});
}

TEST_F(RenderLimits, WriteErrorsGiveTheSystemsReasonAndLeaveNoFile) {
    writeFile(folder / "earlier.png", "earlier");
    for (const char* output : {"a.png", "a.svg", "earlier.png"}) {
        // Files may grow to 1000 bytes only; the write that goes beyond fails with EFBIG.
        const Outcome outcome = render({sample, "-o", output}, [] {
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit { 1000, 1000 };
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(outcome.status, 1) << output;
        EXPECT_EQ(outcome.err,
                  std::string("morvane-render: cannot write '") + output + "': File too large\n");
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"earlier.png"});
        EXPECT_EQ(readFile(folder / "earlier.png"), "earlier");
    }
}

TEST_F(RenderLimits, SymbolicLinkOutputsAreWrittenThroughToTheirTarget) {
    fs::create_directory(folder / "pictures");
    writeFile(folder / "pictures" / "old.svg", "earlier");
    fs::permissions(folder / "pictures" / "old.svg", fs::perms(0640));
    fs::create_symlink("pictures/old.svg", folder / "link.svg");      // relative to its folder
    fs::create_symlink("link.svg", folder / "chain.svg");             // a link to a link
    fs::create_symlink("pictures/new.svg", folder / "dangling.svg");  // its target is made
    fs::create_symlink("../pictures/old.svg", folder / "pictures" / "up.svg");
    for (const char* output : {"link.svg", "chain.svg", "dangling.svg", "pictures/up.svg"}) {
        writeFile(folder / "pictures" / "old.svg", "earlier");
        const Outcome outcome = render({sample, "-o", output});
        ASSERT_EQ(outcome.status, 0) << output << ": " << outcome.err;
        EXPECT_TRUE(fs::is_symlink(folder / output)) << output;
        EXPECT_EQ(readFile(folder / output).substr(0, 5), "<?xml") << output;
    }
    EXPECT_EQ(namesIn(folder / "pictures"), (std::vector<std::string>{"new.svg", "old.svg", "up.svg"}));
    // The file written in place of an existing one keeps its permissions.
    EXPECT_EQ(fs::status(folder / "pictures" / "old.svg").permissions(), fs::perms(0640));

    // A loop of links is refused, and nothing is written.
    fs::create_symlink("loop2.svg", folder / "loop1.svg");
    fs::create_symlink("loop1.svg", folder / "loop2.svg");
    const Outcome loop = render({sample, "-o", "loop1.svg"});
    EXPECT_EQ(loop.status, 1);
    EXPECT_EQ(loop.err, "morvane-render: cannot write 'loop1.svg': Too many levels of symbolic links\n");
}

// A device is not read and no FIFO or device is replaced; a FIFO input is a stream (see the pipe
// tests).
TEST_F(RenderLimits, FilesThatAreNotRegularAreRefusedWithoutBlocking) {
    ASSERT_EQ(mkfifo((folder / "fifo.png").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"/dev/zero", "-o", "a.png"},
         "morvane-render: cannot open '/dev/zero': not a regular file (a device is not read)\n"},
        {{sample, "-o", "fifo.png"},
         "morvane-render: cannot write 'fifo.png': not a regular file (a device, FIFO or socket is not "
         "replaced)\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = render(c.arguments);
        EXPECT_EQ(outcome.status, 1) << c.arguments[0];
        EXPECT_EQ(outcome.err, c.message);
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"fifo.png"}));
        EXPECT_TRUE(fs::is_fifo(folder / "fifo.png"));
    }
}

}  // namespace
}  // namespace morvane
