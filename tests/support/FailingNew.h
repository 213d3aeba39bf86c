#pragma once

namespace morvane::test {

// Makes the array allocation after the next `successes` ones fail once: the nothrow forms return
// nullptr, the throwing forms throw std::bad_alloc. Linked only into the programs that test what
// happens when memory runs out; every other program keeps the library's allocator.
void failArrayNewAfter(int successes);
// Array allocations made since the last failArrayNewAfter (counts the failed one too).
int arrayNewCount();
void disarm();

}  // namespace morvane::test
