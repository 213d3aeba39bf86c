#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "parallel/Workers.h"

namespace morvane {

// Makes the pages of a block of fresh memory ready before it is written, so that its first writes
// do not fault them in one at a time (several microseconds each). With more than one thread in
// the program's pool, one byte of each page is written on the pool's cores: the system hands out
// fresh pages to many cores at once far faster than to one. With one thread, the whole pages are
// asked for in one request where the system has one (Linux 5.14 on); that request holds the
// process's memory map, so it is no good while other threads map memory. Elsewhere, or when the
// system declines, the pages come as they are first written, as they would anyway. Only for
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

}  // namespace morvane
