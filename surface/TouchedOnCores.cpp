#include "surface/TouchedOnCores.h"

#include <cstdint>

#include "parallel/Workers.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

void* operator new[](std::size_t bytes, morvane::TouchedOnCores) noexcept {
    // The throwing form, as a plain new[] would call it: a program that replaces the allocation
    // functions sees this block come from its own and go back to its own operator delete[].
    char* memory = nullptr;
    try {
        memory = static_cast<char*>(::operator new[](bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    constexpr std::uintptr_t page = 4096;
    morvane::Workers& workers = morvane::Workers::shared();
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (workers.threadCount() < 2) {
        // The whole pages inside the block, in one request; a system without it faults them in
        // one by one, as it would anyway.
        const auto first = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) & ~(page - 1);
        const auto last = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(page - 1);
        if (first < last) {
            madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
        }
        return memory;
    }
#endif
    const auto pages = static_cast<std::int64_t>((bytes + page - 1) / page);
    try {
        workers.forRange(pages, 256, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t k = begin; k < end; ++k) {
                memory[static_cast<std::size_t>(k) * page] = 0;
            }
        });
    } catch (...) {
        // The pool could not start a thread: the row's pages come as it is built, as any other's.
    }
    return memory;
}
