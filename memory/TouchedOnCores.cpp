#include "memory/TouchedOnCores.h"

#include "memory/FreshPages.h"

void* operator new[](std::size_t bytes, morvane::TouchedOnCores) noexcept {
    // The throwing form, as a plain new[] would call it: a program that replaces the allocation
    // functions sees this block come from its own and go back to its own operator delete[].
    char* memory = nullptr;
    try {
        memory = static_cast<char*>(::operator new[](bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    morvane::makePagesReady(memory, bytes);
    return memory;
}
