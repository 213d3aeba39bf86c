#include "readers/raster/helper/HelperConfinement.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>

#include "readers/raster/RasterBudget.h"
#include "readers/raster/helper/Descriptor.h"
#include "readers/raster/helper/RasterEnvironment.h"

namespace morvane::readers::helper {

namespace {

// Its memory beyond what GDAL and its libraries take once loaded: the largest block decoded whole
// and its compressed bytes, GDAL's block cache, the strips of rows, and the reduced grid with the
// reduction's sums (a few times the grid's heights).
constexpr std::int64_t readingBytes = 2 * maxBlockBytes + (std::int64_t{64} << 20) + (std::int64_t{48} << 20);
constexpr std::int64_t gridCopies = 4;

// Landlock's structures, as the kernel takes them (the system's headers may be older than it).
struct LandlockRulesetAttr {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;
    std::uint64_t scoped;
};
struct LandlockPathBeneathAttr {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
} __attribute__((packed));

constexpr std::uint64_t fsReadFile = 1ULL << 2;
constexpr std::uint64_t fsReadDir = 1ULL << 3;
constexpr int ruleTypePathBeneath = 1;

// The file system rights the kernel's Landlock knows, by its version.
std::uint64_t handledAccess(long abi) {
    std::uint64_t rights = (1ULL << 13) - 1;  // execute to make a symbolic link
    if (abi >= 2) {
        rights |= 1ULL << 13;  // refer
    }
    if (abi >= 3) {
        rights |= 1ULL << 14;  // truncate
    }
    if (abi >= 5) {
        rights |= 1ULL << 15;  // ioctl on devices
    }
    return rights;
}

bool addRule(int ruleset, int fd, std::uint64_t access) {
    const LandlockPathBeneathAttr rule{access, fd};
    return syscall(SYS_landlock_add_rule, ruleset, ruleTypePathBeneath, &rule, 0) == 0;
}

bool addPathRule(int ruleset, const std::string& path, std::uint64_t access) {
    const Descriptor fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    return fd.get() >= 0 && addRule(ruleset, fd.get(), access);
}

// The process's address space now, from /proc (read before the files are shut away).
std::int64_t addressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmSize:")) {
            return std::atoll(line.c_str() + 7) * 1024;
        }
    }
    return 0;
}

void setLimit(int resource, rlim_t soft, rlim_t hard) {
    const struct rlimit limit { soft, hard };
    setrlimit(resource, &limit);
}

}  // namespace

bool leaveNetwork() {
    return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
}

bool restrictFiles(const RasterCompanions& companions, bool& tcpDenied) {
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U /* version */);
    if (abi < 1) {
        return false;
    }
    LandlockRulesetAttr attributes{handledAccess(abi), abi >= 4 ? 3ULL : 0ULL, abi >= 6 ? 3ULL : 0ULL};
    const std::size_t size = abi >= 6   ? sizeof attributes
                             : abi >= 4 ? offsetof(LandlockRulesetAttr, scoped)
                                        : offsetof(LandlockRulesetAttr, handledAccessNet);
    const Descriptor ruleset(static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, size, 0U)));
    if (ruleset.get() < 0) {
        return false;
    }
    bool added = addRule(ruleset.get(), inputFd, fsReadFile) &&
                 (companions.folder() < 0 || addRule(ruleset.get(), companions.folder(), fsReadDir));
    for (const Companion& companion : companions.files()) {
        addRule(ruleset.get(), companion.fd, fsReadFile);
    }
    for (const std::string& data : rasterDataFolders()) {
        addPathRule(ruleset.get(), data, fsReadFile | fsReadDir);
    }
    if (!added || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_landlock_restrict_self, ruleset.get(), 0U) != 0) {
        return false;
    }
    tcpDenied = abi >= 4;
    return true;
}

std::int64_t limitResources(const Request& request) {
    const auto cpu = static_cast<rlim_t>(request.cpuSeconds + 0.999);
    setLimit(RLIMIT_CPU, cpu, cpu + 2);
    setLimit(RLIMIT_FSIZE, 0, 0);
    setLimit(RLIMIT_CORE, 0, 0);
    const std::int64_t memory =
        addressSpaceBytes() + readingBytes + gridCopies * request.gridPoints * std::int64_t{sizeof(double)};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of address space for their shadow memory: no limit of the
    // address space holds beside it.
#else
    setLimit(RLIMIT_AS, static_cast<rlim_t>(memory), static_cast<rlim_t>(memory));
#endif
    return memory;
}

}  // namespace morvane::readers::helper
