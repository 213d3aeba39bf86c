/*
 * Checks the vertices and triangles that Surface builds from its heights. Row index and column
 * count give x, column index and row count give z, and the height times a scale gives y; each cell
 * of four vertices then yields two triangles holding copies of its corners. The tests compare
 * these coordinates with values worked out for small grids, and move or resize the Surface to see
 * when vertices, triangles and light follow. setModelSize leaves the vertices alone until rebuild,
 * which starts again from the heights and lightInit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "surface/Surface.h"
#include "tests/support/Equality.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SurfaceText.h"

namespace morvane {
namespace {

using test::same;

// A rows x cols surface file whose height at (i, j) is f(i, j).
template <class F>
std::string gridFile(int rows, int cols, F f) {
    std::string text = "0 1 1\n" + std::to_string(rows) + " " + std::to_string(cols) + "\n";
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            text += std::to_string(f(i, j)) + (j + 1 < cols ? " " : "\n");
        }
    }
    return text;
}

// Each cell has two triangles, in rows 2i and 2i + 1 of the triangle grid: three rows of vertices
// give triangle rows 0 to 3. They share the diagonal from (i, j + 1) to (i + 1, j). The Surface
// needs at least one row, as 2 * 0 - 2 would ask for -2 triangle rows. A failed ASSERT leaves only
// this helper, so the caller goes on.
void expectTrianglesFollowVertices(const Surface& s) {
    ASSERT_EQ(s.triangleRows(), 2 * std::int64_t{s.rowCount()} - 2);
    for (int i = 0; i + 1 < s.rowCount(); ++i) {
        for (int j = 0; j + 1 < s.colCount(); ++j) {
            const Triangle& upper = s.triangleGrid()[2 * i][j];
            const Triangle& lower = s.triangleGrid()[2 * i + 1][j];
            EXPECT_TRUE(same(upper.p0, s.vertexGrid()[i][j]));
            EXPECT_TRUE(same(upper.p1, s.vertexGrid()[i][j + 1]));
            EXPECT_TRUE(same(upper.p2, s.vertexGrid()[i + 1][j]));
            EXPECT_TRUE(same(lower.p0, s.vertexGrid()[i][j + 1]));
            EXPECT_TRUE(same(lower.p1, s.vertexGrid()[i + 1][j + 1]));
            EXPECT_TRUE(same(lower.p2, s.vertexGrid()[i + 1][j]));
        }
    }
}

TEST(Mesh, ExampleFileVertices) {
    test::SampleFolder files;
    Surface s(files.write("example.dat", test::exampleText).c_str());
    EXPECT_EQ(s.modelWidth, 750);
    EXPECT_EQ(s.modelHeight, 750);
    // s = 600, k = 20.
    const double x[3] = {-1200, 0, 1200};
    // Offset by the row count 3, not by the 2 columns: (2 * 0 - 3) * 600 = -1800 and (2 * 1 - 3) *
    // 600 = -600.
    const double z[2] = {-1800, -600};
    const double y[3][2] = {{200, 400}, {600, 800}, {1000, 1200}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            EXPECT_TRUE(same(s.vertexGrid()[i][j], Point3{x[i], y[i][j], z[j]})) << i << "," << j;
        }
    }
    EXPECT_EQ(s.triangleRows(), 4);
    EXPECT_EQ(s.triangleCols(), 1);
    expectTrianglesFollowVertices(s);
    // No light has been turned yet, so the working copy still equals the one from the file.
    EXPECT_TRUE(same(s.light, s.lightInit));
}

// The smallest grid with a cell. Corners p1 and p2 of the first triangle return as p0 and p2 of
// the second.
TEST(Mesh, TwoByTwoGridHasTwoTrianglesSharingTheDiagonal) {
    test::SampleFolder files;
    Surface s(files.write("two.dat", "0 1 1 2 2 1 2 3 4").c_str());
    ASSERT_EQ(s.triangleRows(), 2);
    ASSERT_EQ(s.triangleCols(), 1);
    const Triangle& t0 = s.triangleGrid()[0][0];
    const Triangle& t1 = s.triangleGrid()[1][0];
    EXPECT_TRUE(same(t0.p0, s.vertexGrid()[0][0]));
    EXPECT_TRUE(same(t0.p1, s.vertexGrid()[0][1]));
    EXPECT_TRUE(same(t0.p2, s.vertexGrid()[1][0]));
    EXPECT_TRUE(same(t1.p0, s.vertexGrid()[0][1]));
    EXPECT_TRUE(same(t1.p1, s.vertexGrid()[1][1]));
    EXPECT_TRUE(same(t1.p2, s.vertexGrid()[1][0]));
}

struct GridCase {
    const char* name;
    int rows;
    int cols;
    // The step is the distance between neighbours, 2 * 1200 / 40 = 60 with 40 columns. ThreeBy40
    // starts x at -40 * 30 = -1200 and z at -3 * 30 = -90.
    double firstX, lastX, firstZ, lastZ, step;
};
void PrintTo(const GridCase& c, std::ostream* os) {
    *os << c.name;
}

// x follows the row index offset by the column count, z the column index offset by the row count.
const GridCase gridCases[] = {
    {"Square40", 40, 40, -1200, 1140, -1200, 1140, 60},
    {"ThreeBy40", 3, 40, -1200, -1080, -90, 2250, 60},
};

class GridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridTest, SpacingAndOffsets) {
    const GridCase& c = GetParam();
    test::SampleFolder files;
    // Heights run from 0 to 10, and row 0 already reaches 10 at column 7 (21 % 11), so the y scale
    // is 1200 / 10 = 120 in both grids.
    Surface s(
        files.write("grid.dat", gridFile(c.rows, c.cols, [](int i, int j) { return (i * 7 + j * 3) % 11; }))
            .c_str());
    ASSERT_EQ(s.rowCount(), c.rows);
    ASSERT_EQ(s.colCount(), c.cols);
    double highest = -1;
    for (int i = 0; i < c.rows; ++i) {
        for (int j = 0; j < c.cols; ++j) {
            EXPECT_EQ(s.vertexGrid()[i][j].x, c.firstX + c.step * i);
            EXPECT_EQ(s.vertexGrid()[i][j].z, c.firstZ + c.step * j);
            EXPECT_EQ(s.vertexGrid()[i][j].y, 750 * 1.6 / 10 * s.heightGrid()[i][j]);
            highest = std::fmax(highest, s.vertexGrid()[i][j].y);
        }
    }
    EXPECT_EQ(s.vertexGrid()[c.rows - 1][0].x, c.lastX);
    EXPECT_EQ(s.vertexGrid()[0][c.cols - 1].z, c.lastZ);
    EXPECT_EQ(highest, 1200) << "the largest height maps to 1.6 * modelHeight";
    EXPECT_EQ(s.triangleRows(), 2 * c.rows - 2);
    EXPECT_EQ(s.triangleCols(), c.cols - 1);
    expectTrianglesFollowVertices(s);
}

INSTANTIATE_TEST_SUITE_P(Mesh, GridTest, ::testing::ValuesIn(gridCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mesh, ModelSizeTakesEffectAtRebuild) {
    test::SampleFolder files;
    Surface s(files.write("example.dat", test::exampleText).c_str());
    s.setModelSize(1000, 500);
    EXPECT_EQ(s.modelWidth, 1000);
    EXPECT_EQ(s.modelHeight, 500);
    // Still the values of the old size: x = (2 * 2 - 2) * 600 and y = 20 * 60.
    EXPECT_EQ(s.vertexGrid()[2][1].x, 1200);
    EXPECT_EQ(s.vertexGrid()[2][1].y, 1200);
    s.rebuild();
    const double spacing = 1000 * 1.6 / 2;  // 800
    // 60 is the largest height, so it lands at 500 * 1.6 = 800.
    const double k = 500 * 1.6 / 60;
    const double heights[3][2] = {{10, 20}, {30, 40}, {50, 60}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            EXPECT_TRUE(same(s.vertexGrid()[i][j],
                             Point3{(2 * i - 2) * spacing, k * heights[i][j], (2 * j - 3) * spacing}));
        }
    }
    EXPECT_EQ(s.vertexGrid()[2][1].y, 800);
    expectTrianglesFollowVertices(s);
}

// Turning by 0.3 or zooming by 1.1 cannot in general be undone exactly in floating point, so
// matching a fresh Surface shows that rebuild computes from the heights and lightInit and does not
// reverse the moves.
TEST(Mesh, RebuildRestoresVerticesAndLight) {
    test::SampleFolder files;
    Surface fresh(files.write("example.dat", test::exampleText).c_str());
    Surface s(files.path("example.dat").c_str());
    s.translateX(10);
    s.translateY(-3.5);
    s.translateZ(1e3);
    s.zoom(1.1);
    s.rotateLightAzimuth(0.3);
    s.rotateLightElevation(-0.2);
    s.rebuild();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            EXPECT_TRUE(same(s.vertexGrid()[i][j], fresh.vertexGrid()[i][j]));
        }
    }
    EXPECT_TRUE(same(s.light, fresh.light));
    EXPECT_TRUE(same(s.lightInit, fresh.lightInit));
    expectTrianglesFollowVertices(s);
}

TEST(Mesh, TriangleCornersAreCopiedAgainWhenTheVerticesMove) {
    test::SampleFolder files;
    Surface s(files.write("example.dat", test::exampleText).c_str());
    // A copy by value; a reference into the grid could show the moved corner.
    const Point3 before = s.triangleGrid()[0][0].p0;
    s.translateX(5);
    EXPECT_EQ(s.triangleGrid()[0][0].p0.x, before.x + 5);
    EXPECT_TRUE(same(s.triangleGrid()[0][0].p0, s.vertexGrid()[0][0]));
}

struct HeightScaleCase {
    const char* name;
    const char* heights;  // 2 x 2
    // Row by row. MixedSigns has 60 as its largest height, so k = 1200 / 60 = 20 and -30 goes to
    // -600. SingleNegative has none above 0 and uses the magnitude 4: k = 300 and -4 goes to
    // -1200, sign kept.
    double y[4];
};
void PrintTo(const HeightScaleCase& c, std::ostream* os) {
    *os << c.name;
}

// With no height above 0 the largest magnitude sets the scale; all zeros stay at y = 0.
const HeightScaleCase heightScaleCases[] = {
    {"MixedSigns", "-30 0 15 60", {-600, 0, 300, 1200}},
    {"AllNegative", "-30 -60 -15 0", {-600, -1200, -300, 0}},
    {"AllZero", "0 0 0 -0", {0, 0, 0, 0}},
    {"SingleNegative", "0 0 0 -4", {0, 0, 0, -1200}},
};

class HeightScaleTest : public ::testing::TestWithParam<HeightScaleCase> {};

TEST_P(HeightScaleTest, EveryYIsFiniteAndKeepsItsSign) {
    const HeightScaleCase& c = GetParam();
    test::SampleFolder files;
    Surface s(files.write("scale.dat", std::string("0 1 1 2 2 ") + c.heights).c_str());
    for (int n = 0; n < 4; ++n) {
        const double y = s.vertexGrid()[n / 2][n % 2].y;
        // With all heights 0 a plain 1200 / 0 would be infinite, and 0 times that NaN.
        EXPECT_TRUE(std::isfinite(y));
        EXPECT_EQ(y, c.y[n]) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Mesh, HeightScaleTest, ::testing::ValuesIn(heightScaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct OverflowCase {
    const char* name;
    const char* file;
    std::vector<double> y;  // row by row
};
void PrintTo(const OverflowCase& c, std::ostream* os) {
    *os << c.name;
}

// Where k = 1.6 * modelHeight / m, or some k * h, would not be finite, every height is scaled by
// its ratio to the largest magnitude instead: y = h / max|h| * 1.6 * modelHeight. A k * h that
// is still finite, however large, keeps the ordinary formula.
const OverflowCase overflowCases[] = {
    {"SubnormalLargestHeight", "0 1 1 2 2 5e-324 0 0 1e-320", {5e-324 / 1e-320 * 1.6 * 750, 0, 0, 1200}},
    {"SubnormalDeepestHeight", "0 1 1 2 2 -5e-324 0 0 -1e-320", {-5e-324 / 1e-320 * 1.6 * 750, 0, 0, -1200}},
    {"TinyBesideHugeNegative", "0 1 1 1 2 1e-300 -1e300", {0, -1200}},
    {"TinyBesideNegativeJustOverflowing", "0 1 1 1 2 1e-300 -1e6", {1e-300 / 1e6 * 1.6 * 750, -1200}},
    {"TinyBesideNegativeStillFinite", "0 1 1 1 2 1e-300 -1e5", {1200, 750 * 1.6 / 1e-300 * -1e5}},
    {"LargestDouble", "0 1 1 1 2 1.7976931348623157e308 -1.7976931348623157e308", {1200, -1200}},
};

class OverflowTest : public ::testing::TestWithParam<OverflowCase> {};

// The limit lies between two of the cases: 1e-300 gives k = 1.2e303, and -1e5 times that is
// -1.2e308, which a double still holds. With -1e6 it would be -1.2e309, so both heights are
// divided by 1e6 instead, and the tiny one falls from 1200 to about 1.2e-303.
TEST_P(OverflowTest, VerticesStayFinite) {
    const OverflowCase& c = GetParam();
    test::SampleFolder files;
    Surface s(files.write("overflow.dat", c.file).c_str());
    // Fatal, since the loops below index c.y by the counts of the Surface.
    ASSERT_EQ(static_cast<std::size_t>(s.rowCount()) * s.colCount(), c.y.size());
    for (int i = 0; i < s.rowCount(); ++i) {
        for (int j = 0; j < s.colCount(); ++j) {
            const Point3 v = s.vertexGrid()[i][j];
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << i << "," << j;
            EXPECT_PRED2(test::sameDouble, v.y, c.y[static_cast<std::size_t>(i * s.colCount() + j)])
                << i << "," << j;
        }
    }
    expectTrianglesFollowVertices(s);
    // A rebuild gives the same vertices again.
    s.zoom(2);
    s.rebuild();
    for (int i = 0; i < s.rowCount(); ++i) {
        for (int j = 0; j < s.colCount(); ++j) {
            EXPECT_PRED2(test::sameDouble, s.vertexGrid()[i][j].y,
                         c.y[static_cast<std::size_t>(i * s.colCount() + j)]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mesh, OverflowTest, ::testing::ValuesIn(overflowCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ThinCase {
    const char* name;
    // Null stands for a file that is never written, so the load cannot open it.
    const char* content;
    int rows;
    int cols;
};
void PrintTo(const ThinCase& c, std::ostream* os) {
    *os << c.name;
}

// Too few rows or columns for a cell: vertices where there are any, no triangle.
const ThinCase thinCases[] = {
    {"OneRow", "0 1 1 1 3 1 2 3", 1, 3},
    {"OneColumn", "0 1 1 3 1 1 2 3", 3, 1},
    {"RowsWithoutColumns", "0 1 1 5 0", 5, 0},
    {"NegativeRows", "0 1 1 -2147483648 3", INT32_MIN, 3},
    {"MissingFile", nullptr, 0, 0},
};

class ThinTest : public ::testing::TestWithParam<ThinCase> {};

TEST_P(ThinTest, BuildsNoTriangleAndSurvivesEverything) {
    const ThinCase& c = GetParam();
    test::SampleFolder files;
    const std::string path = c.content ? files.write("thin.dat", c.content) : files.path("missing.dat");
    // On the heap so that reset below can end its life inside the test.
    auto s = std::make_unique<Surface>(path.c_str());
    EXPECT_EQ(s->rowCount(), c.rows);
    EXPECT_EQ(s->colCount(), c.cols);
    // The check for two rows comes before the doubling, as 2 * INT32_MIN would overflow an int.
    EXPECT_EQ(s->triangleRows(), c.rows >= 2 ? 2 * c.rows - 2 : 0);
    EXPECT_EQ(s->triangleCols(), 0 + (c.cols >= 2 ? c.cols - 1 : 0));
    // Without a point there is no vertex grid, and without a cell no triangle grid: nothing is
    // allocated that would never be used.
    ASSERT_EQ(!s->vertexGrid(), c.rows <= 0 || c.cols <= 0);
    // The grid is checked first, so a case without vertices never indexes it.
    for (int i = 0; s->vertexGrid() && i < c.rows; ++i) {
        for (int j = 0; j < c.cols; ++j) {
            // The largest height 3 gives k = 1200 / 3 = 400; the heights count up along the single
            // row or down the single column.
            EXPECT_EQ(s->vertexGrid()[i][j].y, c.rows == 1 ? 400.0 * (j + 1) : 400.0 * (i + 1));
        }
    }
    EXPECT_FALSE(s->triangleGrid());
    // From here on the calls have to cope with absent grids.
    s->zoom(2);
    s->translateX(1);
    s->rebuild();
    Point3 screen{0, 0, 3450};
    // Starts on the z axis, so a turn by 0.1 shows as an x other than 0.
    Point3 observer{0, 0, 4200};
    s->rotateObserverAzimuth(0.1, screen, observer);
    EXPECT_NE(observer.x, 0) << "the observer turns even when there is nothing to draw";
    // Destroying a Surface that lacks some or all of its grids is part of the test.
    s.reset();
}

INSTANTIATE_TEST_SUITE_P(Mesh, ThinTest, ::testing::ValuesIn(thinCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvane
