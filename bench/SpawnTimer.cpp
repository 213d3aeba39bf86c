// Runs a command once and writes its wall time, from its start to its end, and its peak resident
// set to FILE: "seconds kilobytes". bench/vs-gnuplot times both programs with it, alike. A shell
// and /usr/bin/time around each run added about 3 ms to each program's time, a third of a small
// picture's run, which is the measurement's and neither program's.
//   morvane-time -o FILE COMMAND [ARGUMENT...]
// Exits with 0 when the command ended with 0; otherwise with 1, writing nothing.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

double seconds(const timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[1], "-o") != 0) {
        std::fprintf(stderr, "usage: morvane-time -o FILE COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const char* output = argv[2];
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[3], nullptr, nullptr, argv + 3, environ);
    if (spawned != 0) {
        std::fprintf(stderr, "morvane-time: cannot run %s: %s\n", argv[3], std::strerror(spawned));
        return 1;
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "morvane-time: %s\n", std::strerror(errno));
            return 1;
        }
    }
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return 1;
    }
    std::FILE* file = std::fopen(output, "w");
    if (file == nullptr) {
        std::fprintf(stderr, "morvane-time: cannot write %s: %s\n", output, std::strerror(errno));
        return 1;
    }
    std::fprintf(file, "%.6f %ld\n", seconds(end) - seconds(start), usage.ru_maxrss);
    return std::fclose(file) == 0 ? 0 : 1;
}
