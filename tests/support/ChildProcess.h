#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace morvane::test {

// Runs `body` in a child process of its own and returns the status the child exits with (body's
// value when it returns); -1 when the child did not exit by itself, -2 when it could not be
// started or waited for.
inline int exitStatusOfChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace morvane::test
