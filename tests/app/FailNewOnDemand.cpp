// A test build of morvane.exe whose allocations fail on demand, to see how the program ends on an
// exception in a window procedure. The driver names a shared memory block of its own in
// MORVANE_FAIL_NEW; from the moment it writes a non-zero value there, every operator new fails
// (tests/support/FailingNew). Where the program allocates does not matter, so the test does not
// depend on how painting is built.
#include <windows.h>

#include "tests/support/FailingNew.h"

namespace {

// The driver's block, looked up as the program starts, before the driver can write to it.
struct FailOnDemand {
    FailOnDemand() {
        char name[128] = {};
        if (GetEnvironmentVariableA("MORVANE_FAIL_NEW", name, sizeof name) == 0) {
            return;
        }
        HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
        if (mapping != nullptr) {
            morvane::test::failAllocationsOnceSet(
                static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(LONG))));
        }
    }
} const failOnDemand;

}  // namespace
