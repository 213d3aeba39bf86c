// Linked into a copy of morvane-render with the failing allocations of tests/support/FailingNew:
// every single allocation above 4 MB fails, as on a machine whose memory has run out. The frame
// and the picture stay below that bound.
#include <cstddef>

#include "tests/support/FailingNew.h"

namespace {

struct LargeAllocationsFail {
    LargeAllocationsFail() { morvane::test::failAllocationsAbove(std::size_t{4} << 20); }
} const largeAllocationsFail;

}  // namespace
