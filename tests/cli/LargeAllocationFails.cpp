#include <cstddef>
#include <cstdlib>
#include <new>

// Linked into a copy of morvane-render: every single allocation above 4 MB throws std::bad_alloc,
// as on a machine whose memory has run out. The frame and the picture stay below that bound.
namespace {
constexpr std::size_t largest = std::size_t{4} << 20;

void* allocate(std::size_t size) {
    if (size > largest) {
        throw std::bad_alloc();
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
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
