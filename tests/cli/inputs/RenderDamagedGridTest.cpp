#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/ToolProcess.h"

// A damaged text grid fails at once, naming the rows GDAL cannot read and its reason, or is drawn
// when the damage is only in a value. GDAL's ASCII grid driver finds a row only by reading every
// row before it: asked for rows beyond one that fails, it tries that one again for each of them,
// at a cost that doubles with every row.
// The file's own namespace: its helpers' names stay apart from those of the files it is compiled with.
namespace morvane::damaged_grid_test {
namespace {

namespace fs = std::filesystem;

// An ESRI ASCII grid of rows x cols heights with a fractional part (so that a reduced read is
// GDAL's averaged one), and where row `row` (from 0, the file's first) starts in the text.
std::string asciiGrid(std::int64_t rows, std::int64_t cols, std::int64_t row, std::size_t& rowAt) {
    std::string text = "ncols " + std::to_string(cols) + "\nnrows " + std::to_string(rows) +
                       "\nxllcorner 0\nyllcorner 0\ncellsize 30\n";
    for (std::int64_t r = 0; r < rows; ++r) {
        if (r == row) {
            rowAt = text.size();
        }
        for (std::int64_t c = 0; c < cols; ++c) {
            text += std::to_string((r * 7 + c * 3) % 10) + (c + 1 < cols ? ".5 " : ".5\n");
        }
    }
    return text;
}

struct Damage {
    const char* what;
    std::int64_t rows;
    std::int64_t cols;
    std::int64_t row;    // the damaged row, from 0
    std::size_t offset;  // bytes into it
    char byte;           // what replaces the byte there
    std::vector<std::string> more;
    std::string said;  // the start of the one line said; empty when drawn
};

TEST(RenderDamagedGrid, FailsAtOnceNamingTheRowsOrIsDrawnWhenOnlyAValueIsHit) {
    const fs::path folder = makeTemporaryFolder("morvane-render-damaged");
    ASSERT_FALSE(folder.empty());
    const std::string rows11To48 = "morvane-render: d.asc: GDAL could not read rows 11 to 48 of 48: ";
    const Damage cases[] = {
        {"a NUL in row 11", 48, 84, 10, 9, '\0', {}, rows11To48},
        {"a NUL in row 11, reduced", 48, 84, 10, 9, '\0', {"--max-grid", "12x12"}, rows11To48},
        {"a NUL in the last row",
         48,
         20,
         47,
         3,
         '\0',
         {},
         "morvane-render: d.asc: GDAL could not read row 48 of 48: "},
        // Strips of rows read from the last: GDAL finds the rows before the first it reads by itself.
        {"a NUL in row 11 of many strips",
         1500,
         1500,
         10,
         9,
         '\0',
         {},
         "morvane-render: d.asc: GDAL could not read rows 11 to 1500 of 1500: "},
        {"a NUL in row 11 of many strips, reduced",
         1500,
         1500,
         10,
         9,
         '\0',
         {"--max-grid", "100x100"},
         "morvane-render: d.asc: GDAL could not read rows 11 to 1500 of 1500: "},
        {"a letter in a value", 48, 84, 10, 2, 'x', {}, ""},
    };
    for (const Damage& d : cases) {
        std::size_t rowAt = 0;
        std::string text = asciiGrid(d.rows, d.cols, d.row, rowAt);
        text[rowAt + d.offset] = d.byte;
        writeFile(folder / "d.asc", text);
        std::vector<std::string> arguments = {"d.asc", "-o", "d.png"};
        arguments.insert(arguments.end(), d.more.begin(), d.more.end());
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = runIn(folder, tool, arguments);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Far below the helper's CPU limit, which such a file used to reach.
        EXPECT_LT(seconds, 10) << d.what;
        if (d.said.empty()) {
            EXPECT_EQ(outcome.status, 0) << d.what << outcome.err;
            EXPECT_TRUE(fs::exists(folder / "d.png")) << d.what;
        } else {
            EXPECT_EQ(outcome.status, 1) << d.what;
            EXPECT_TRUE(outcome.err.starts_with(d.said)) << d.what << ": " << outcome.err;
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << d.what << outcome.err;
            EXPECT_FALSE(fs::exists(folder / "d.png")) << d.what;
        }
        fs::remove(folder / "d.png");
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace morvane::damaged_grid_test
