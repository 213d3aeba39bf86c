#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "parallel/Workers.h"

// Memory handed out unwritten, for the large buffers that their owner writes whole before it reads
// them: clearing them first would write the memory twice. One way for each kind of owner:
//
//   std::vector<T, UnclearedAllocator<T>>  a vector whose resize leaves the new elements unwritten;
//                                          it throws std::bad_alloc when memory is short, as any
//                                          vector does;
//   newRow<T>(count, contents)             a row for a std::unique_ptr<T[]>, unwritten (to be
//                                          written whole, or in part) or cleared; null when memory
//                                          is short, for owners that give up whole (a grid that
//                                          cannot have every row has none);
//   fillFresh(first, count, value)         the first filling of a fresh block, on the cores.
//
// A large block is made quick to fault in, since the system otherwise hands out its pages one at a
// time as they are first written: a vector's block is mapped on its own and offered huge pages, a
// long row has its pages made ready on the pool's cores before it is built.
namespace morvane {

// The steps behind those three forms; callers use the forms.
namespace fresh {

// A vector's block of this many bytes or more is mapped on its own where the system allows it.
inline constexpr std::size_t hugePage = std::size_t{2} << 20;

// True where large vector blocks are mapped on their own: on Linux, outside the sanitizer builds
// (whose checks see only the usual heap); elsewhere every block comes from operator new.
bool mapsLargeBlocks() noexcept;

// Memory for a vector's block. From hugePage on, where mapsLargeBlocks(), it is mapped on its own,
// aligned to 2 MB and offered huge pages (MADV_HUGEPAGE): where the system grants them, one fault
// brings 2 MB instead of one 4 kB page. Smaller blocks come from operator new. Throws std::bad_alloc
// when memory is short. Released by releaseLarge with the same size.
void* allocateLarge(std::size_t bytes);
void releaseLarge(void* memory, std::size_t bytes) noexcept;

// Makes the pages of a block of fresh memory ready before it is written, so that its first writes
// do not fault them in one at a time. The 2 MB stretches inside it are offered huge pages first:
// where the system grants them, one fault brings 2 MB. With more than one thread in the program's
// pool, one byte of each page is written on the pool's cores: the system hands out fresh pages to
// many cores at once far faster than to one. With one thread, the whole pages are asked for in one
// request where the system has one (Linux 5.14 on); that request holds the process's memory map, so
// it is no good while other threads map memory. Elsewhere, or when the system declines, the pages
// come as they are first written, as they would anyway. Only for memory whose contents do not
// matter yet: a touched page's first byte becomes 0.
void makePagesReady(void* memory, std::size_t bytes) noexcept;

// The tag of the allocation form of long rows: memory from the usual throwing operator new[] whose
// pages are made ready before the row is built. Released by the usual operator delete[]; null when
// memory is short, as the nothrow form.
struct LongRow {};

// Rows of at least this many bytes are allocated so.
inline constexpr std::size_t longRowBytes = std::size_t{4} << 20;
// With one thread in the pool, rows from this many bytes on are too: their pages come in one request
// instead of a fault each, and a large grid's rows (a triangle row of a 1000-column grid is about
// 100 kB) are many.
inline constexpr std::size_t oneThreadLongRowBytes = std::size_t{64} << 10;

}  // namespace fresh
}  // namespace morvane

void* operator new[](std::size_t bytes, morvane::fresh::LongRow) noexcept;

namespace morvane {

// What a new row holds, and how it is written.
enum class RowContents {
    // Whatever the memory held, for a row that is written whole before it is read: a long one has
    // its pages made ready first.
    Unwritten,
    // Whatever the memory held, for a row of which only parts are ever written (room for the most it
    // may have to take): its pages come as they are written, so that those never written cost
    // nothing.
    PartlyWritten,
    // Zeros (value-initialised elements: Point3s as constructed).
    Cleared,
};

// A row of count elements; null when memory is short. Every row comes from the usual throwing
// operator new[], so that a program that replaces it (to count, or to make allocations fail) sees
// every row come from its own and go back to its own operator delete[].
template <class T>
T* newRow(std::size_t count, RowContents contents) noexcept {
    // count * sizeof(T) >= longRowBytes (or oneThreadLongRowBytes), without the product
    const bool longRow = count >= (fresh::longRowBytes + sizeof(T) - 1) / sizeof(T) ||
                         (count >= (fresh::oneThreadLongRowBytes + sizeof(T) - 1) / sizeof(T) &&
                          Workers::shared().threadCount() < 2);
    const bool cleared = contents == RowContents::Cleared;
    if (longRow && contents != RowContents::PartlyWritten) {
        return cleared ? new (fresh::LongRow{}) T[count]() : new (fresh::LongRow{}) T[count];
    }
    try {
        return cleared ? new T[count]() : new T[count];
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Sets the count elements of fresh memory from first on to value: on the pool's cores, 256 kB a
// piece, so that the pages come to many cores at once; with one thread, after asking for them in
// one request (see fresh::makePagesReady).
template <class T>
void fillFresh(T* first, std::size_t count, const T& value) {
    Workers& workers = Workers::shared();
    if (workers.threadCount() < 2) {
        fresh::makePagesReady(first, count * sizeof(T));
    }
    const auto grain =
        static_cast<std::int64_t>(std::max<std::size_t>(1, (std::size_t{256} << 10) / sizeof(T)));
    workers.forRange(static_cast<std::int64_t>(count), grain, [&](std::int64_t begin, std::int64_t end) {
        std::fill(first + begin, first + end, value);
    });
}

// The allocator of a std::vector whose elements are plain data that its owner writes before it
// reads them (a frame's pixels, a list of fills, a grid of heights as read): a resize leaves them
// unwritten, and a large block comes from fresh::allocateLarge.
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
        return static_cast<T*>(fresh::allocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { fresh::releaseLarge(p, n * sizeof(T)); }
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
