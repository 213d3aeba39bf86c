#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "surface/Surface.h"
#include "tests/support/Equality.h"
#include "tests/support/FailingNew.h"
#include "tests/support/SampleFolder.h"
#include "tests/support/SurfaceText.h"

namespace morvane {
namespace {

using Status = ReadReport::Status;

// The Surface loaded from the file while array allocation `n` (from 0) fails, and whether the load
// reached it.
std::unique_ptr<Surface> loadFailing(const std::string& path, int n, bool& failed) {
    test::failArrayNewAfter(n);
    auto s = std::make_unique<Surface>(path.c_str());
    failed = test::arrayNewCount() > n;
    test::disarm();
    return s;
}

void expectEmpty(const Surface& s) {
    EXPECT_EQ(s.rowCount(), 0);
    EXPECT_EQ(s.colCount(), 0);
    EXPECT_FALSE(s.heightGrid());
    EXPECT_FALSE(s.vertexGrid());
    EXPECT_FALSE(s.triangleGrid());
    EXPECT_EQ(s.readReport.status, Status::TooLarge);
    EXPECT_EQ(s.readReport.expected, "");
}

// Every array allocation of a load and build in turn fails once: the Surface ends empty, never
// half built, and nothing leaks (checked by the leak detector under the sanitizers).
TEST(OutOfMemory, AnyGridAllocationLeavesAnEmptySurface) {
    test::SampleFolder files;
    const std::string path = files.write("example.dat", test::exampleText);
    int failures = 0;
    for (int n = 0;; ++n) {
        bool failed = false;
        const auto s = loadFailing(path, n, failed);
        if (!failed) {
            EXPECT_EQ(s->readReport.status, Status::Complete);
            break;
        }
        ++failures;
        SCOPED_TRACE("allocation " + std::to_string(n));
        expectEmpty(*s);
        s->rebuild();
        s->zoom(2);
        expectEmpty(*s);
    }
    // The read buffer, heights (1 + 3), vertices (1 + 3), triangles (1 + 4).
    EXPECT_EQ(failures, 14);
}

TEST(OutOfMemory, DuringRebuildLeavesAnEmptySurface) {
    test::SampleFolder files;
    // A file that stops inside the heights: the report of that read gives way to the memory failure.
    const std::string path = files.write("example.dat", "0 1 1\n3 2\n10 20\n30");
    // The vertex row array, a vertex row, the triangle row array, the last triangle row.
    for (int n : {0, 2, 4, 8}) {
        Surface t(path.c_str());
        test::failArrayNewAfter(n);
        ASSERT_EQ(t.readReport.status, Status::Stopped);
        t.rebuild();
        test::disarm();
        expectEmpty(t);
        EXPECT_EQ(t.readReport.line, 0);
    }
}

TEST(OutOfMemory, InTheSolverLeavesGetTriangleWithTheMessage) {
    test::SampleFolder files;
    Surface s(files.write("example.dat", test::exampleText).c_str());
    const Triangle before = s.triangleGrid()[0][0];
    ::testing::internal::CaptureStdout();
    const char* thrown = nullptr;
    test::failArrayNewAfter(2);
    try {
        s.getTriangle(0, 0);
    } catch (const char* message) {
        thrown = message;
    }
    test::disarm();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n  memory alloc failure in createMat()\n");
    EXPECT_STREQ(thrown, "memory alloc failure in createMat()");
    EXPECT_TRUE(test::same(s.triangleGrid()[0][0].normal, before.normal));
}

// A long row (here of 3 x 200000 vertices, 4.8 MB each) has its memory touched on several cores
// before it is built. When any allocation of a load fails, the Surface is empty, or complete where
// the allocation had a way round (the reader's scratch space: it then reads on one core); when
// none fails, or after a way round, each vertex is its formula.
TEST(OutOfMemory, LongRowsLeaveAnEmptySurfaceOrTheFormulas) {
    test::SampleFolder files;
    constexpr int cols = 200000;
    const std::string path = files.write("long.dat", test::gridText(3, cols, {0, 1, 1}, test::bumpyHeight));
    int emptied = 0;
    for (int n = 0;; ++n) {
        bool failed = false;
        const auto s = loadFailing(path, n, failed);
        SCOPED_TRACE("allocation " + std::to_string(n));
        if (s->readReport.status == Status::TooLarge) {
            expectEmpty(*s);
            ++emptied;
            continue;
        }
        ASSERT_EQ(s->readReport.status, Status::Complete);
        const double spacing = s->modelWidth * 1.6 / cols;
        for (int i = 0; i < 3; ++i) {
            for (int j : {0, 1, 99999, cols - 1}) {
                EXPECT_PRED2(test::sameDouble, s->vertexGrid()[i][j].x, (2 * i - cols) * spacing);
                EXPECT_PRED2(test::sameDouble, s->vertexGrid()[i][j].z, (2 * j - 3) * spacing);
            }
        }
        EXPECT_TRUE(test::same(s->triangleGrid()[3][cols - 2].p1, s->vertexGrid()[2][cols - 1]));
        if (!failed) {
            break;
        }
    }
    EXPECT_GT(emptied, 6) << "the buffer, heights, vertices and triangles";
}

}  // namespace
}  // namespace morvane
