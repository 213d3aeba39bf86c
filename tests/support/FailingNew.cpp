#include "tests/support/FailingNew.h"

#include <cstddef>
#include <new>

// Replaces the array forms of operator new and delete. Successful allocations go through the scalar
// forms, so new and delete stay matched under AddressSanitizer too.
namespace {
int remaining = -1;
int counted = 0;

bool shouldFail() {
    ++counted;
    if (remaining < 0) {
        return false;
    }
    if (remaining == 0) {
        remaining = -1;
        return true;
    }
    --remaining;
    return false;
}
}  // namespace

namespace morvane::test {
void failArrayNewAfter(int successes) {
    remaining = successes;
    counted = 0;
}
int arrayNewCount() {
    return counted;
}
void disarm() {
    remaining = -1;
}
}  // namespace morvane::test

void* operator new[](std::size_t size) {
    if (shouldFail()) {
        throw std::bad_alloc();
    }
    return ::operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (shouldFail()) {
        return nullptr;
    }
    return ::operator new(size, std::nothrow);
}

void operator delete[](void* p) noexcept {
    ::operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    ::operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    ::operator delete(p);
}
