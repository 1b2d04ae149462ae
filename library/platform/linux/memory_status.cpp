// GlobalMemoryStatusEx from /proc/meminfo, /proc/self/statm, the
// process's address-space limit and its memory cgroup's limit.

#include "memory_status.h"

#include <sys/resource.h>
#include <unistd.h>

#include <string_view>

#include "meminfo.h"
#include "memory_cgroup.h"
#include "platform.h"
#include "proc_file.h"

namespace {

// The user part of the address space, the most a process can map.
constexpr std::uint64_t userAddressSpace() {
#if defined(__x86_64__)
    return (std::uint64_t{1} << 47) - 4096;  // 4-level paging; the last page is a guard
#elif defined(__aarch64__)
    return std::uint64_t{1} << 48;
#elif defined(__i386__) || defined(__arm__)
    return std::uint64_t{3} << 30;  // the 3 GiB / 1 GiB split
#elif defined(__riscv) && __riscv_xlen == 64
    return std::uint64_t{1} << 38;  // Sv39
#elif defined(__s390x__) || defined(__powerpc64__)
    return std::uint64_t{1} << 47;
#else
    return (std::uint64_t{1} << (sizeof(void *) * 8 - 1));
#endif
}

std::uint64_t addressSpace() {
    std::uint64_t space = userAddressSpace();
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < space)
        space = limit.rlim_cur;
    return space;
}

}  // namespace

// Never inlined: its buffers are off the stack before the cgroup's are on it.
[[gnu::noinline]] BOOL qz::os::machineMemoryStatus(MEMORYSTATUSEX *status) {
    if (status == nullptr) return FALSE;
    *status = MEMORYSTATUSEX{};

    // The whole of it, with room to spare; what a call keeps on its stack
    // stays within 8 KiB.
    char meminfo[4096];
    const ssize_t meminfoSize =
        qz::os::readSource(qz::os::KernelSource::Meminfo, meminfo, sizeof meminfo);
    if (meminfoSize <= 0) return FALSE;
    const auto info = qz::os::parseMeminfo({meminfo, static_cast<std::size_t>(meminfoSize)});
    if (!info) return FALSE;

    char statm[256];
    const ssize_t statmSize =
        qz::os::readSource(qz::os::KernelSource::SelfStatm, statm, sizeof statm);
    if (statmSize <= 0) return FALSE;
    const auto pages = qz::os::parseStatmPages({statm, static_cast<std::size_t>(statmSize)});
    if (!pages) return FALSE;

    static const auto pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    *status = qz::os::memoryStatus(*info, addressSpace(), *pages, pageSize);
    return TRUE;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX *status) {
    if (!qz::os::machineMemoryStatus(status)) return FALSE;
    // Inside a container the memory the process may use is its cgroup's limit.
    if (qz::os::limitToOwnCgroup(*status)) return TRUE;
    *status = MEMORYSTATUSEX{};
    return FALSE;
}
