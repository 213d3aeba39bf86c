#pragma once

#include <cstdint>

#include "readers/raster/RasterCompanions.h"
#include "readers/raster/helper/HelperProtocol.h"

// How the raster reader's helper shuts itself in: Landlock, a network namespace of its own, and
// limits of CPU time and memory.
namespace morvane::readers::helper {

struct Confinement {
    bool files = false;    // Landlock keeps it to the input, its companions and the data folders
    bool network = false;  // in a network namespace of its own, which has only a loopback
    bool tcp = false;      // Landlock's network rules deny it TCP, at least
};

// Moves the process into user and network namespaces of its own; false when the system allows none.
bool leaveNetwork();

// Shuts the process in with Landlock: reading the input (the very file the parent checked, held
// open as inputFd), its companions (each as it was checked, held open) and the data folders,
// listing the input's folder, nothing else; no TCP, no signals to processes outside. False when
// the kernel has no Landlock.
bool restrictFiles(const RasterCompanions& companions, bool& tcpDenied);

// Limits of CPU time, memory, files written (none) and cores (none: nothing is left beside the
// input); gives the memory limit.
std::int64_t limitResources(const Request& request);

}  // namespace morvane::readers::helper
