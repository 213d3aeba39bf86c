#include "readers/text/MatrixTextReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "readers/InputFile.h"
#include "tests/support/HeightGridText.h"
#include "tests/support/SampleFolder.h"

namespace morvane::readers {
namespace {

namespace fs = std::filesystem;

class MatrixText : public testing::Test {
protected:
    // Reads the text as matrix text or CSV; the error's message, empty when it was read.
    std::string read(const std::string& text, bool csv, std::optional<grid::GridLimit> limit = {}) {
        std::ofstream(path, std::ios::binary) << text;
        InputFile input;
        if (const Error error = input.open(path)) {
            return error.message();
        }
        const ReadSettings settings{limit, {}, &err};
        grid = grid::HeightGrid{};
        return readMatrixText(input, csv, settings, grid).message();
    }

    // The heights read, void cells as "void".
    std::string heights() const { return test::heightsOf(grid); }

    test::SampleFolder folder;
    std::string path = folder.path("grid");
    std::ostringstream err;
    grid::HeightGrid grid;
};

TEST_F(MatrixText, RowsOfNumbersBetweenBlanksTabsAndCommas) {
    struct Case {
        std::string text;
        bool csv;
        std::string heights;
    };
    const Case cases[] = {
        {"1 2 3\n4 5 6\n", false, "2x3: 1 2 3 4 5 6"},
        {"1\t2, 3\r\n4,5  6", false, "2x3: 1 2 3 4 5 6"},
        {"# a grid\n\n1 2 # first\n   \n3 4\n# end\n", false, "2x2: 1 2 3 4"},
        {"\xEF\xBB\xBF"
         "1 2\n3 4\n",
         false, "2x2: 1 2 3 4"},
        {"+1 -2\n.5e1 1e-400\n", false, "2x2: 1 -2 5 0"},
        // Void cells: an empty field between commas, before the first, after the last; nan, inf.
        {"1,,3\n,5,6\n7,8,\n", true, "3x3: 1 void 3 void 5 6 7 8 void"},
        {"nan inf\n-inf 4\n", false, "2x2: void void void 4"},
        // A CSV header is a first line without any number.
        {"x,y\n1,2\n", true, "1x2: 1 2"},
        {"# names\nx,y,\n1,2,3\n", true, "1x3: 1 2 3"},
        {"1,2\n3,4\n", true, "2x2: 1 2 3 4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.text, c.csv), "") << c.text;
        EXPECT_EQ(heights(), c.heights) << c.text;
        EXPECT_EQ(grid.sourceRows, grid.rows);
        EXPECT_EQ(grid.sourceCols, grid.cols);
        EXPECT_EQ(grid.rowFactor, 1);
        EXPECT_FALSE(grid.light);
    }
}

TEST_F(MatrixText, WhatIsWrongAndWhere) {
    struct Case {
        std::string text;
        bool csv;
        std::string message;  // after the file's name
    };
    const Case cases[] = {
        {"x,y\n1,2\n", false, ":1: 'x' is not a number (value 1)"},  // no header in matrix text
        {"x,1\n1,2\n", true, ":1: 'x' is not a number (value 1)"},   // a header holds no number
        {"1,2\nx,y\n", true, ":2: 'x' is not a number (value 1)"},   // only the first line
        {"1 2\n3 five\n", false, ":2: 'five' is not a number (value 2)"},
        {"1 ++2\n", false, ":1: '++2' is not a number (value 2)"},
        {"1 1e999\n", false, ":1: '1e999' is out of range: beyond the largest double, 1.8e308 (value 2)"},
        {"1 2 3\n\n4 5\n", false,
         ":3: a row of 2 values, but the row on line 1 has 3 (every row must have as many)"},
        {"# c\n1,2\n3,4,\n", true,
         ":3: a row of 3 values, but the row on line 2 has 2 (every row must have as many)"},
        {"1 " + std::string(1001, '1') + "\n", false, ":1: a value longer than 1000 characters"},
        {"# nothing\n\n", false, ": no row of numbers"},
        {"x,y\n", true, ": no row of numbers"},
        {"", false, ": no row of numbers"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.text, c.csv), path + c.message) << c.text;
    }
    EXPECT_EQ(read("1 " + std::string(999, '0') + "1\n", false), "");  // the longest value
    EXPECT_EQ(heights(), "1x2: 1 1");
}

TEST_F(MatrixText, WhatPandasAndRWrite) {
    struct Case {
        std::string text;
        bool csv;
        std::string heights;
    };
    const Case cases[] = {
        // to_csv(): the column numbers over an index column, which is no height.
        {",0,1,2\n0,1.5,2.5,3.5\n1,4.5,5.5,6.5\n", true, "2x3: 1.5 2.5 3.5 4.5 5.5 6.5"},
        {",a,b\n7,1,2\n9,3,4\n", true, "2x2: 1 2 3 4"},
        // to_csv(index=False): the column numbers alone.
        {"0,1,2\n1.5,2.5,3.5\n", true, "1x3: 1.5 2.5 3.5"},
        // Not a header: a row that only starts like one, matrix text, one column.
        {"0,1,3\n1,2,3\n", true, "2x3: 0 1 3 1 2 3"},
        {"0 1 2\n1 2 3\n", false, "2x3: 0 1 2 1 2 3"},
        {"0\n5\n", true, "2x1: 0 5"},
        // Semicolons separate too; NA is void.
        {"a;b\n1;2\n3;NA\n", true, "2x2: 1 2 3 void"},
        {"1;2.5;3\n", false, "1x3: 1 2.5 3"},
        {"NA 1\n2 NA\n", false, "2x2: void 1 2 void"},
        // NA is no number: a header may name a column so (North America).
        {"EU,NA,ASIA\n1,2,3\n", true, "1x3: 1 2 3"},
        // Commas with blanks around or in a row of other fields are separators still.
        {"1, 2, 3\n4,5  6\n", false, "2x3: 1 2 3 4 5 6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.text, c.csv), "") << c.text;
        EXPECT_EQ(heights(), c.heights) << c.text;
    }
}

TEST_F(MatrixText, DecimalCommasAreRefusedNeverSplit) {
    const std::string decimal = ": a decimal comma; write numbers with a decimal point (1.5, not 1,5)";
    struct Case {
        std::string text;
        bool csv;
        std::string message;  // after the file's name
    };
    const Case cases[] = {
        {"a;b\n1,5;2,25\n", true, ":2: '1,5;2,25'" + decimal},
        {"1;2\n3;4\n5,5\n", true, ":3: '5,5'" + decimal},  // commas in a file of semicolons
        {"1 2\n1,5 2,25\n", false, ":2: '1,5 2,25'" + decimal},
        {"1,5\t2,25\t3,125\n", true, ":1: '1,5\\t2,25\\t3,125'" + decimal},  // a tab shown escaped
        // A long line is quoted in its first 60 characters.
        {"1 2\n" + std::string(80, '3') + ",5 4,5\n", false,
         ":2: '" + std::string(60, '3') + "...'" + decimal},
        {"1 2\n3 " + std::string(100, 'x') + "\n", false,
         ":2: '" + std::string(60, 'x') + "...' is not a number (value 2)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.text, c.csv), path + c.message) << c.text;
    }
}

TEST_F(MatrixText, ReducedWhileRead) {
    EXPECT_EQ(read("1 2 3\n4 5 6\n7 8 9\n", false, grid::GridLimit{2, 2}), "");
    EXPECT_EQ(heights(), "2x2: 3 4.5 7.5 9");
    EXPECT_EQ(grid.sourceRows, 3);
    EXPECT_EQ(grid.sourceCols, 3);
    EXPECT_EQ(grid.rowFactor, 2);
    EXPECT_EQ(grid.colFactor, 2);
    EXPECT_EQ(read("1,,3\n,,6\n", true, grid::GridLimit{1, 2}), "");
    EXPECT_EQ(heights(), "1x2: 1 4.5");
}

TEST_F(MatrixText, RowsLongerThanAPartAreTakenInPartsToTheSameBits) {
    // Rows of more values than a line holds at once, under pandas' header and index column.
    const std::int64_t rows = 3;
    const std::int64_t cols = 150001;
    std::string text;
    for (std::int64_t j = 0; j < cols; ++j) {
        text += "," + std::to_string(j);
    }
    text += "\n";
    std::vector<double> heights;
    for (std::int64_t i = 0; i < rows; ++i) {
        text += std::to_string(i);
        for (std::int64_t j = 0; j < cols; ++j) {
            const double h = static_cast<double>((i * 7 + j * 13) % 101) / 10;
            heights.push_back((j + i) % 97 == 0 ? std::nan("") : h);
            text += (j + i) % 97 == 0 ? std::string(",") : "," + std::to_string(h);
        }
        text += "\n";
    }
    for (const std::optional<grid::GridLimit> limit :
         {std::optional<grid::GridLimit>{}, std::optional<grid::GridLimit>{grid::GridLimit{2, 1000}}}) {
        // The same rows given whole to the averager.
        const grid::Reduction reduction = grid::reductionFor(rows, cols, limit);
        grid::BlockAverager averager(rows, cols, reduction);
        for (std::int64_t i = 0; i < rows; ++i) {
            averager.addRow(heights.data() + i * cols);
        }
        grid::HeightGrid whole;
        averager.finish(whole);
        ASSERT_EQ(read(text, true, limit), "");
        EXPECT_EQ(grid.sourceCols, cols);
        ASSERT_EQ(grid.rows, whole.rows);
        ASSERT_EQ(grid.cols, whole.cols);
        EXPECT_EQ(
            std::memcmp(grid.heights.data(), whole.heights.data(), whole.heights.size() * sizeof(double)), 0);
    }
}

}  // namespace
}  // namespace morvane::readers
