/*
 * Replaces the global allocation operators with ones built on malloc and free, so that a test can
 * choose which allocation fails. The array forms first ask a countdown whether this call is the
 * one to fail. Then every form checks the size limit and the flag, which stay in force until they
 * are set again.
 */
#include "tests/support/FailingNew.h"

#include <cstdlib>
#include <new>

namespace {

// All constant-initialized: the rules hold from the program's first allocation.
int remaining = -1;  // array allocations to let through before one fails; -1: none fails
int counted = 0;
// The largest size_t value, which no request can exceed, so the limit refuses nothing until it is
// set.
std::size_t largest = static_cast<std::size_t>(-1);
const volatile long* trigger = nullptr;

// Counts every call, even one that fails. With remaining at 2, two calls pass (2 to 1, 1 to 0),
// the third fails and counted is 3.
bool arrayShouldFail() {
    ++counted;
    if (remaining < 0) {
        return false;
    }
    if (remaining == 0) {
        // Back to -1 before failing, so array allocations made while the failure is handled
        // succeed.
        remaining = -1;
        return true;
    }
    --remaining;
    return false;
}

bool shouldFail(std::size_t size) {
    return size > largest || (trigger != nullptr && *trigger != 0);
}

void* allocate(std::size_t size, bool failing) {
    if (failing || shouldFail(size)) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, but operator new must give a non-null pointer for size 0.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void* allocateNothrow(std::size_t size, bool failing) noexcept {
    if (failing || shouldFail(size)) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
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

void failAllocationsAbove(std::size_t bytes) {
    largest = bytes;
}

void failAllocationsOnceSet(const volatile long* flag) {
    trigger = flag;
}

}  // namespace morvane::test

void* operator new(std::size_t size) {
    return allocate(size, false);
}
void* operator new[](std::size_t size) {
    return allocate(size, arrayShouldFail());
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNothrow(size, false);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNothrow(size, arrayShouldFail());
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
