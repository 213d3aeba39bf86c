#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "parallel/Workers.h"

namespace morvane {

// Makes the pages of a block of fresh memory ready before it is written, so that its first writes
// do not fault them in one at a time (several microseconds each). The 2 MB stretches inside it are
// offered huge pages first: where the system grants them, one fault brings 2 MB. With more than one
// thread in the program's pool, one byte of each page is written on the pool's cores: the system
// hands out fresh pages to many cores at once far faster than to one. With one thread, the whole
// pages are asked for in one request where the system has one (Linux 5.14 on); that request holds
// the process's memory map, so it is no good while other threads map memory. Elsewhere, or when
// the system declines, the pages come as they are first written, as they would anyway. Only for
// memory whose contents do not matter yet: a touched page's first byte becomes 0.
void makePagesReady(void* memory, std::size_t bytes) noexcept;

// Sets the count elements of fresh memory from first on to value: on the pool's cores, 256 kB a
// piece, so that the pages come to many cores at once; with one thread, after asking for them in
// one request (see makePagesReady).
template <class T>
void fillFresh(T* first, std::size_t count, const T& value) {
    Workers& workers = Workers::shared();
    if (workers.threadCount() < 2) {
        makePagesReady(first, count * sizeof(T));
    }
    const auto grain =
        static_cast<std::int64_t>(std::max<std::size_t>(1, (std::size_t{256} << 10) / sizeof(T)));
    workers.forRange(static_cast<std::int64_t>(count), grain, [&](std::int64_t begin, std::int64_t end) {
        std::fill(first + begin, first + end, value);
    });
}

// Memory for a large buffer that is written whole soon after. From 2 MB on, on Linux, it is mapped
// on its own, aligned to 2 MB and offered huge pages (MADV_HUGEPAGE): where the system grants them,
// one fault brings 2 MB instead of one 4 kB page (a 750 x 750 frame: 0.3 ms instead of 1.5 ms).
// Smaller blocks, other systems and the sanitizer builds (whose checks see only the usual heap) use
// operator new. Throws std::bad_alloc when memory is short. Released by releaseLarge with the same
// size.
void* allocateLarge(std::size_t bytes);
void releaseLarge(void* memory, std::size_t bytes) noexcept;

// The allocator of a std::vector whose elements are plain data that its owner writes before it
// reads them (a frame's pixels, a list of fills, a grid of heights as read): a resize leaves them
// unwritten, since clearing them first would write the memory twice (a 1000 x 1000 grid is 8 MB of
// fresh memory, a frame of 2 million fills 56 MB), and a large block comes from allocateLarge.
template <class T>
class UnclearedAllocator {
public:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    using value_type = T;

    UnclearedAllocator() = default;
    template <class U>
    explicit UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(allocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { releaseLarge(p, n * sizeof(T)); }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    void construct(U*) noexcept {}

    template <class U>
    bool operator==(const UnclearedAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace morvane
