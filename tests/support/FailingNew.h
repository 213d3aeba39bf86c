#pragma once

#include <cstddef>

// Failing allocations, for the programs that test what happens when memory runs out. Linking
// FailingNew.cpp replaces every form of operator new and delete (the aligned ones aside) by ones
// that take their memory from malloc and fail as the program asks: the throwing forms throw
// std::bad_alloc, the nothrow forms return nullptr. Until asked, nothing fails. Every other program
// keeps the library's allocator.
namespace morvane::test {

// Makes the array allocation after the next `successes` ones fail once.
void failArrayNewAfter(int successes);
// Array allocations made since the last failArrayNewAfter (counts the failed one too).
int arrayNewCount();
// Stops failArrayNewAfter's failure from coming.
void disarm();

// From now on every allocation of more than `bytes` fails, as on a machine whose memory has run out.
void failAllocationsAbove(std::size_t bytes);

// Every allocation fails from the moment *trigger is non-zero (a flag that another process may set).
void failAllocationsOnceSet(const volatile long* trigger);

}  // namespace morvane::test
