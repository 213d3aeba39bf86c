#include <gtest/gtest.h>

#include <memory>

#include "memory/FreshPages.h"
#include "tests/support/FailingNew.h"

namespace morvane {
namespace {

// When memory is short a row is null, short or long, of any contents, and the next one that
// can be had comes back.
TEST(OutOfMemory, ARowIsNull) {
    for (std::size_t count : {std::size_t{16}, 2 * fresh::longRowBytes / sizeof(double)}) {
        for (RowContents contents :
             {RowContents::Unwritten, RowContents::PartlyWritten, RowContents::Cleared}) {
            SCOPED_TRACE(count);
            test::failArrayNewAfter(0);
            std::unique_ptr<double[]> row(newRow<double>(count, contents));
            EXPECT_EQ(test::arrayNewCount(), 1);
            test::disarm();
            EXPECT_EQ(row, nullptr);
            row.reset(newRow<double>(count, contents));
            ASSERT_NE(row, nullptr);
            row[count - 1] = 1;
        }
    }
}

}  // namespace
}  // namespace morvane
