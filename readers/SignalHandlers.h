#pragma once

#include <csignal>
#include <cstddef>

namespace morvane::readers {

// Installs `handler` for each of the signals that the process does not ignore, with all of them
// blocked while it runs, so that one signal's work is not cut short by another's. Each signal's
// action before is kept at its place in `before`; `installed`, when given, says at each place
// whether the handler went in.
template <std::size_t count>
void installSignalHandler(void (*handler)(int), const int (&signals)[count],
                          struct sigaction (&before)[count], bool* installed = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int signal : signals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const bool install =
            sigaction(signals[i], nullptr, &before[i]) == 0 && before[i].sa_handler != SIG_IGN;
        if (install) {
            sigaction(signals[i], &action, nullptr);
        }
        if (installed != nullptr) {
            installed[i] = install;
        }
    }
}

}  // namespace morvane::readers
