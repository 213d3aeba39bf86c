/*
 * Makes createMat's array allocations fail one at a time and checks the printed message, the
 * thrown text and the number of attempts. failArrayNewAfter arms the failure, and disarm ends it
 * before gtest asserts anything.
 */
#include <gtest/gtest.h>

#include <string>

#include "matrix/Solver.h"
#include "tests/support/FailingNew.h"

namespace morvane {
namespace {

// createMat makes four allocations: the row array, then rows 0, 1 and 2.
class CreateMatFailure : public ::testing::TestWithParam<int> {};

TEST_P(CreateMatFailure, PrintsMessageAndThrowsIt) {
    Solver solver;
    ::testing::internal::CaptureStdout();
    const char* thrown = nullptr;
    test::failArrayNewAfter(GetParam());
    try {
        Mat m = solver.createMat();
        solver.freeMat(m);
    } catch (const char* message) {
        thrown = message;
    }
    const int made = test::arrayNewCount();
    test::disarm();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n  memory alloc failure in createMat()\n");
    ASSERT_NE(thrown, nullptr);
    EXPECT_STREQ(thrown, "memory alloc failure in createMat()");
    // With parameter 2 the row array and row 0 are allocated and row 1 fails, so 3 attempts are
    // counted.
    EXPECT_EQ(made, GetParam() + 1) << "stops at the first failed allocation";
}

INSTANTIATE_TEST_SUITE_P(Solver, CreateMatFailure, ::testing::Values(0, 1, 2, 3), [](const auto& info) {
    return info.param == 0 ? std::string("RowArray") : "Row" + std::to_string(info.param - 1);
});

TEST(CreateMat, MakesFourAllocationsWhenMemoryIsThere) {
    Solver solver;
    test::failArrayNewAfter(100);
    Mat m = solver.createMat();
    const int made = test::arrayNewCount();
    test::disarm();
    EXPECT_EQ(made, 4);
    solver.freeMat(m);
    // Holds only if freeMat clears the caller's own m and not a copy of it.
    EXPECT_EQ(m.row, nullptr);
}

}  // namespace
}  // namespace morvane
