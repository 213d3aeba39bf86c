#include "memory/FreshPages.h"

#include <cstdint>
#include <new>

#include "parallel/Workers.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace morvane::fresh {

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_HEAP_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_HEAP_CHECKED 1
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(MORVANE_HEAP_CHECKED)
constexpr bool mapped = true;
#else
constexpr bool mapped = false;
#endif

bool mappedOnItsOwn(std::size_t bytes) {
    return mapped && bytes >= hugePage;
}

// Offers huge pages for the 2 MB stretches that lie wholly inside the block; true when there are
// any and the system took the offer (it may still hand out 4 kB pages).
bool offerHugePages([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto first = (reinterpret_cast<std::uintptr_t>(memory) + hugePage - 1) & ~(hugePage - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(hugePage - 1);
    return first < last && madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
#else
    return false;
#endif
}

}  // namespace

bool mapsLargeBlocks() noexcept {
    return mapped;
}

void makePagesReady(void* memory, std::size_t bytes) noexcept {
    constexpr std::uintptr_t page = 4096;
    Workers& workers = Workers::shared();
    const bool huge = offerHugePages(memory, bytes);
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
        // A piece is enough pages to be worth a core's start; in huge pages, a piece is one of them.
        workers.forRange(pages, huge ? 512 : 64, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t k = begin; k < end; ++k) {
                bytesAt[static_cast<std::size_t>(k) * page] = 0;
            }
        });
    } catch (...) {
        // The pool could not start a thread: the pages come as the memory is written.
    }
}

void* allocateLarge(std::size_t bytes) {
    if (!mappedOnItsOwn(bytes)) {
        return ::operator new(bytes);
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Mapped with 2 MB to spare, then cut to a start on a 2 MB boundary.
    const std::size_t length = (bytes + 4095) & ~std::size_t{4095};
    if (length > SIZE_MAX - hugePage) {
        throw std::bad_alloc();
    }
    void* map = mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(map);
    const auto start = (begin + hugePage - 1) & ~(hugePage - 1);
    if (start > begin) {
        munmap(map, start - begin);
    }
    const std::uintptr_t end = begin + length + hugePage;
    if (end > start + length) {
        munmap(reinterpret_cast<void*>(start + length), end - (start + length));
    }
    offerHugePages(reinterpret_cast<void*>(start), length);
    return reinterpret_cast<void*>(start);
#else
    return ::operator new(bytes);
#endif
}

void releaseLarge(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) {
        return;
    }
    if (!mappedOnItsOwn(bytes)) {
        ::operator delete(memory);
        return;
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    munmap(memory, (bytes + 4095) & ~std::size_t{4095});
#endif
}

}  // namespace morvane::fresh

void* operator new[](std::size_t bytes, morvane::fresh::LongRow) noexcept {
    // The throwing form, as a plain new[] would call it: a program that replaces the allocation
    // functions sees this block come from its own and go back to its own operator delete[].
    char* memory = nullptr;
    try {
        memory = static_cast<char*>(::operator new[](bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    morvane::fresh::makePagesReady(memory, bytes);
    return memory;
}
