#include "memory/FreshPages.h"

#include <cstdint>

#include "parallel/Workers.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace morvane {

void makePagesReady(void* memory, std::size_t bytes) noexcept {
    constexpr std::uintptr_t page = 4096;
    Workers& workers = Workers::shared();
    if (workers.threadCount() < 2) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        const auto first = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) & ~(page - 1);
        const auto last = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(page - 1);
        if (first < last) {
            madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
        }
#endif
        return;
    }
    char* const bytesAt = static_cast<char*>(memory);
    const auto pages = static_cast<std::int64_t>((bytes + page - 1) / page);
    try {
        // A piece of 64 pages takes about 0.2 ms: a frame of 2.25 MB goes to 9 cores.
        workers.forRange(pages, 64, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t k = begin; k < end; ++k) {
                bytesAt[static_cast<std::size_t>(k) * page] = 0;
            }
        });
    } catch (...) {
        // The pool could not start a thread: the pages come as the memory is written.
    }
}

}  // namespace morvane
