// A test build of morvane.exe whose allocations fail on demand, to see how the program ends on an
// exception in a window procedure. The driver names a shared memory block of its own in
// MORVANE_FAIL_NEW; from the moment it writes a non-zero value there, every operator new throws
// std::bad_alloc. Where the program allocates does not matter, so the test does not depend on how
// painting is built.
#include <windows.h>

#include <cstdlib>
#include <new>

namespace {

volatile LONG* trigger = nullptr;
bool lookedUp = false;

bool shouldFail() {
    if (!lookedUp) {
        lookedUp = true;
        char name[128] = {};
        if (GetEnvironmentVariableA("MORVANE_FAIL_NEW", name, sizeof name) > 0) {
            HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
            if (mapping != nullptr) {
                trigger =
                    static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(LONG)));
            }
        }
    }
    return trigger != nullptr && *trigger != 0;
}

void* allocate(std::size_t size) {
    if (shouldFail()) {
        throw std::bad_alloc();
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void* allocateNothrow(std::size_t size) noexcept {
    if (shouldFail()) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNothrow(size);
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
