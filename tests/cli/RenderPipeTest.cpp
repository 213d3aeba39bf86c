#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ToolProcess.h"

// morvane-render in a pipeline: "-" as the input and as an output, a FIFO as the input, and the
// refusals that keep a picture off a terminal.
namespace morvane {
namespace {

namespace fs = std::filesystem;

const std::string sample = std::string(MORVANE_DATA) + "/surf40.dat";

// In the tool's process, before it starts: standard input is a pipe that a child of its own fills
// with `bytes` and closes, as `cat FILE |` does. The writer ends with the last byte.
void pipeIntoStandardInput(const std::string& bytes) {
    int ends[2];
    if (pipe(ends) != 0) {
        _exit(127);
    }
    if (fork() == 0) {
        close(ends[0]);
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t written = write(ends[1], bytes.data() + done, bytes.size() - done);
            if (written <= 0) {
                _exit(1);
            }
            done += static_cast<std::size_t>(written);
        }
        _exit(0);
    }
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
}

class RenderPipe : public ToolRun {
protected:
    void SetUp() override {
        ToolRun::SetUp();
        temporary = makeTemporaryFolder("morvane-render-pipe-tmp");
        ASSERT_FALSE(temporary.empty());
    }
    void TearDown() override {
        // The copies of the streams are gone when the run is.
        EXPECT_TRUE(namesIn(temporary).empty());
        fs::remove_all(temporary);
        ToolRun::TearDown();
    }

    // The tool with `bytes` piped into its standard input, its copies made in a folder of the test.
    Outcome renderFrom(const std::string& bytes, const std::vector<std::string>& arguments) {
        const std::string tmp = temporary.string();
        return render(arguments, [&bytes, tmp] {
            setenv("TMPDIR", tmp.c_str(), 1);
            pipeIntoStandardInput(bytes);
        });
    }

    // The tool on the FIFO `name`, made in the folder, whose writer comes after the tool opened
    // it: a process of its own, started in the tool's before `inChild` runs there, that writes
    // `bytes` into it.
    Outcome renderFromFifo(const std::string& name, const std::string& bytes,
                           const std::vector<std::string>& arguments,
                           const std::function<void()>& inChild = {}) {
        const std::string fifo = (folder / name).string();
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const std::string tmp = temporary.string();
        return render(arguments, [&bytes, &inChild, fifo, tmp] {
            setenv("TMPDIR", tmp.c_str(), 1);
            if (fork() == 0) {
                const int fd = open(fifo.c_str(), O_WRONLY);
                _exit(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
                          ? 0
                          : 1);
            }
            if (inChild) {
                inChild();
            }
        });
    }

    fs::path temporary;
};

// The pipe round trip: the PNG of the surface read from standard input and written to standard
// output is the PNG of the file, byte for byte; and so for /dev/stdin and a FIFO.
TEST_F(RenderPipe, StandardInputAndAFifoReadAsTheFile) {
    const std::string surface = readFile(sample);
    ASSERT_EQ(render({sample, "-o", "file.png"}).status, 0);
    const std::string expected = readFile(folder / "file.png");
    ASSERT_FALSE(expected.empty());

    const Outcome piped = renderFrom(surface, {"-", "-o", "-", "--format", "png"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(piped.out == expected) << piped.out.size() << " bytes";

    const Outcome devStdin = renderFrom(surface, {"/dev/stdin", "-o", "stdin.png"});
    EXPECT_EQ(devStdin.status, 0) << devStdin.err;
    EXPECT_TRUE(readFile(folder / "stdin.png") == expected);
    // A reader's message names the stream as given, not its copy.
    const Outcome wrong = renderFrom("1 2\n3 x\n", {"-", "-o", "wrong.png"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "morvane-render: -:2: 'x' is not a number (value 2)\n");
    // --quiet keeps the notes to itself, never an error.
    EXPECT_EQ(renderFrom("1 2\n3 x\n", {"-", "-o", "wrong.png", "--quiet"}).err, wrong.err);

    // A FIFO whose writer comes after the tool opened it, and a FIFO named as a CSV.
    const Outcome fromFifo = renderFromFifo("surface.dat", surface, {"surface.dat", "-o", "fifo.png"});
    EXPECT_EQ(fromFifo.status, 0) << fromFifo.err;
    EXPECT_TRUE(readFile(folder / "fifo.png") == expected);
}

// Text inputs by their content or by --input-format, and a raster (an ESRI ASCII grid GDAL reads
// from the copy), from standard input: the same picture as the same file gives.
TEST_F(RenderPipe, InputsOfEveryKindFromStandardInput) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> format;
    };
    const Case cases[] = {
        {"scan.csv", "a,b,c\n1,2,3\n4,5,6\n7,8,10\n", {}},
        {"scan.csv", "1,2,3\n4,5,6\n7,8,10\n", {"--input-format", "csv"}},
        {"field.txt", "1 2 3\n4 5 6\n7 8 10\n", {}},
        {"points.xyz", "0 0 1\n1 0 2\n0 1 3\n1 1 5\n2 0 1\n2 1 2\n", {}},
        {"grid.asc",
         "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n7 8 10\n",
         {"--input-format", "raster"}},
    };
    for (const Case& c : cases) {
        writeFile(folder / c.name, c.text);
        std::vector<std::string> fromFile{c.name, "-o", "file.svg"};
        fromFile.insert(fromFile.end(), c.format.begin(), c.format.end());
        ASSERT_EQ(render(fromFile).status, 0) << c.name;
        std::vector<std::string> fromPipe{"-", "-o", "-", "--format", "svg"};
        fromPipe.insert(fromPipe.end(), c.format.begin(), c.format.end());
        const Outcome piped = renderFrom(c.text, fromPipe);
        EXPECT_EQ(piped.status, 0) << c.name << ": " << piped.err;
        EXPECT_EQ(piped.out, readFile(folder / "file.svg")) << c.name;
        fs::remove(folder / c.name);
    }
}

// -o - writes every kind the tool writes, the same bytes as the file of that kind; --write-dat -
// and --format dat write the surface data file.
TEST_F(RenderPipe, EveryOutputKindToStandardOutputIsTheFilesBytes) {
    struct Case {
        const char* kind;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"png", {"--step", "Zoom=1"}},
        {"svg", {"--step", "Zoom=1"}},
        {"gif", {"--animate", "--step", "Zoom=2", "--size", "100"}},
        {"webp", {"--animate", "--step", "Zoom=2", "--size", "100"}},
    };
    for (const Case& c : cases) {
        const std::string file = std::string("out.") + c.kind;
        std::vector<std::string> toFile{sample, "-o", file};
        toFile.insert(toFile.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(render(toFile).status, 0) << c.kind;
        std::vector<std::string> toStandardOutput{sample, "-o", "-", "--format", c.kind};
        toStandardOutput.insert(toStandardOutput.end(), c.options.begin(), c.options.end());
        const Outcome outcome = render(toStandardOutput);
        EXPECT_EQ(outcome.status, 0) << c.kind << ": " << outcome.err;
        EXPECT_TRUE(outcome.out == readFile(folder / file)) << c.kind;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{file}) << "only the file itself";
        fs::remove(folder / file);
    }
    writeFile(folder / "field.txt", "1 2\n3 4\n");
    ASSERT_EQ(render({"field.txt", "--write-dat", "field.dat"}).status, 0);
    const std::string surface = readFile(folder / "field.dat");
    ASSERT_FALSE(surface.empty());
    EXPECT_EQ(render({"field.txt", "--write-dat", "-"}).out, surface);
    EXPECT_EQ(render({"field.txt", "-o", "-", "--format", "dat"}).out, surface);
    // With a picture, the surface file follows it onto standard output once the picture is written.
    const Outcome both = render({"field.txt", "-o", "field.png", "--write-dat", "-"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, surface);
    // And nowhere when the picture fails.
    const Outcome failed = render({"field.txt", "-o", "no/such/folder/a.png", "--write-dat", "-"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
}

// Waits, at most 10 s, for an event of the inotify descriptor; false when none came.
bool nextEvent(int watch) {
    struct pollfd ready {
        watch, POLLIN, 0
    };
    if (poll(&ready, 1, 10000) != 1) {
        return false;
    }
    alignas(struct inotify_event) char events[4096];
    return read(watch, events, sizeof events) > 0;
}

// A signal while the stream is still coming removes its copy: the run ends with 128 + the signal
// and leaves nothing in $TMPDIR.
TEST_F(RenderPipe, ASignalRemovesTheCopyOfAStream) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, temporary.c_str(), IN_CREATE), 0);
    const std::string tmp = temporary.string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet < 0 || dup2(ends[0], STDIN_FILENO) < 0 || dup2(quiet, STDOUT_FILENO) < 0 ||
            dup2(quiet, STDERR_FILENO) < 0 || chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        close(ends[1]);
        setenv("TMPDIR", tmp.c_str(), 1);
        execute(MORVANE_RENDER, {"-", "-o", "a.png"});
    }
    close(ends[0]);
    ASSERT_GT(pid, 0);
    // The copy's folder appears, then the copy in it, which the first bytes reach.
    ASSERT_TRUE(nextEvent(watch));
    const std::vector<std::string> made = namesIn(temporary);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_GE(inotify_add_watch(watch, (temporary / made[0]).c_str(), IN_CREATE | IN_MODIFY), 0);
    const std::string start = "1 2\n";
    ASSERT_EQ(write(ends[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
    while (!fs::exists(temporary / made[0] / "stdin") || fs::file_size(temporary / made[0] / "stdin") == 0) {
        ASSERT_TRUE(nextEvent(watch));
    }
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(ends[1]);
    close(watch);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_TRUE(namesIn(folder).empty());
}

// Rows of matrix text, 64 bytes each, so that a copy cut at a multiple of 64 bytes still reads as
// a grid: a cut copy read as the input would be drawn from its first rows with no error.
std::string rowsOf64Bytes(int rows) {
    std::ostringstream text;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 16; ++c) {
            text << (r + c) % 10 << '.' << (r * c) % 10 << (c < 15 ? ' ' : '\n');
        }
    }
    return text.str();
}

// A stream whose copy cannot be made whole (the disk full, a file size limit) fails the run with
// the reason, writes nothing and leaves no part of the copy; a device on standard input is refused
// as a named one is, before it is read.
TEST_F(RenderPipe, AStreamThatCannotBeCopiedWholeFailsTheRun) {
    const std::string rows = rowsOf64Bytes(3000);
    const Outcome limited = render({"-", "-o", "cut.png"}, [&rows, this] {
        setenv("TMPDIR", temporary.c_str(), 1);
        pipeIntoStandardInput(rows);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &small);
    });
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "morvane-render: cannot copy '-' to a temporary file: File too large\n");
    EXPECT_TRUE(namesIn(folder).empty());

    const Outcome fromFifo = renderFromFifo("rows.txt", rows, {"rows.txt", "-o", "cut.png"}, [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &small);
    });
    EXPECT_EQ(fromFifo.status, 1);
    EXPECT_EQ(fromFifo.err, "morvane-render: cannot copy 'rows.txt' to a temporary file: File too large\n");
    fs::remove(folder / "rows.txt");
    EXPECT_TRUE(namesIn(folder).empty());

    const Outcome device = render({"-", "-o", "zero.png"}, [] {
        const int zero = open("/dev/zero", O_RDONLY);
        if (zero < 0 || dup2(zero, STDIN_FILENO) < 0) {
            _exit(126);
        }
    });
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err, "morvane-render: cannot open '-': not a regular file (a device is not read)\n");
    EXPECT_TRUE(namesIn(folder).empty());

    if (geteuid() != 0 || mount("tmpfs", temporary.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "a full disk is a small tmpfs, which only root mounts";
    }
    writeFile(temporary / "filler", std::string(1000 * 1024, 'x'));
    const Outcome full = renderFrom(rows, {"-", "-o", "full.png"});
    fs::remove(temporary / "filler");
    const std::vector<std::string> left = namesIn(temporary);
    umount(temporary.c_str());
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "morvane-render: cannot copy '-' to a temporary file: No space left on device\n");
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(namesIn(folder).empty());
}

// A binary picture is never written to a terminal; the refusal says why and writes nothing.
TEST_F(RenderPipe, APictureIsNotWrittenToATerminal) {
    for (const char* kind : {"png", "gif"}) {
        const std::vector<std::string> arguments =
            std::string(kind) == "png"
                ? std::vector<std::string>{sample, "-o", "-", "--format", kind}
                : std::vector<std::string>{sample, "-o", "-", "--format", kind, "--animate"};
        const Outcome outcome = render(arguments, [] {
            const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
            if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
                _exit(126);
            }
            const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
            if (side < 0 || dup2(side, STDOUT_FILENO) < 0) {
                _exit(126);
            }
        });
        EXPECT_EQ(outcome.status, 2) << kind;
        EXPECT_EQ(outcome.err,
                  "morvane-render: standard output is a terminal; redirect it or give -o FILE\n");
        EXPECT_TRUE(namesIn(folder).empty());
    }
}

}  // namespace
}  // namespace morvane
