#pragma once

#include <exception>
#include <new>

namespace morvane {

// No exception may leave a window or dialog procedure: the system's frames between it and the
// message loop cannot be unwound (in the i686 build the program would end in std::terminate,
// without a word). Each procedure runs its work through `guarded`, which instead keeps the first
// reason, asks the message loop to end, and leaves the rest to WinMain: it shows the reason in a
// message box and ends the program with failureExitCode. Once a failure is kept, the procedures
// hand every message to the system's default processing.
constexpr int failureExitCode = 1;

// reason is a message text, never null.
void recordFailure(const char* reason) noexcept;
bool failed() noexcept;
// "Morvane has to end: " and the first reason kept; empty while nothing failed.
const char* failureText() noexcept;

template <class Result, class Body>
Result guarded(Result onFailure, Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        recordFailure("out of memory");
    } catch (const std::exception& e) {
        recordFailure(e.what());
    } catch (...) {
        recordFailure("an unexpected error");
    }
    return onFailure;
}

}  // namespace morvane
