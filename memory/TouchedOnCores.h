#pragma once

#include <cstddef>
#include <new>

namespace morvane {

// The tag of an allocation form for long grid rows: memory from the usual operator new[]
// whose pages are made ready before the row is built, on the thread pool's cores (one byte of each
// page written), or in one request to the system when the pool has one thread. The system hands
// out fresh pages to many cores at once far faster than to the one that clears or fills a row,
// and faster in one request than one page fault at a time (a 96 MB row: about 70 ms on one core
// page by page, 45 ms in one request, 20 ms on 15 cores). Released by the usual operator delete[];
// null when memory is short, as the nothrow form.
struct TouchedOnCores {};

// Rows of at least this many bytes are allocated so.
inline constexpr std::size_t longRowBytes = std::size_t{4} << 20;

}  // namespace morvane

void* operator new[](std::size_t bytes, morvane::TouchedOnCores) noexcept;

namespace morvane {

// A row of count elements, value-initialised (zeros, or Point3s as constructed); null when
// memory is short.
template <class T>
T* newClearedRow(std::size_t count) noexcept {
    return count * sizeof(T) >= longRowBytes ? new (TouchedOnCores{}) T[count]()
                                             : new (std::nothrow) T[count]();
}

// A row of count elements left as the memory was, for a row that is written whole before it is
// read; null when memory is short.
template <class T>
T* newRowToOverwrite(std::size_t count) noexcept {
    return count * sizeof(T) >= longRowBytes ? new (TouchedOnCores{}) T[count] : new (std::nothrow) T[count];
}

}  // namespace morvane
