// The process's memory cgroup and what its files say: where it is (from
// /proc/self/cgroup and /proc/self/mountinfo), its limits and usage (from
// its control files), and the memory status a process inside a limit is
// given. Pure functions over text; nothing here touches the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform.h"

namespace qz::os {

enum class CgroupVersion { V1, V2 };

// "No limit": v2 "max", and v1's unlimited, which it writes as the largest
// page-rounded signed 64-bit number ("9223372036854771712" with 4 KiB pages).
inline constexpr std::uint64_t kNoLimit = UINT64_MAX;

// The process's path in the memory hierarchy of each version, as its
// /proc/self/cgroup names it: the v1 line whose controllers include
// "memory", and the v2 "0::" line. Either may be absent; a path is always
// absolute ("/" inside a cgroup namespace).
struct CgroupPaths {
    std::optional<std::string_view> v1;
    std::optional<std::string_view> v2;
};
CgroupPaths parseProcCgroup(std::string_view text);

// Longest cgroup directory we follow; a deeper one counts as none.
inline constexpr std::size_t kMaxCgroupDirectory = 4096;
inline constexpr std::size_t kMaxCgroupLevels = 64;

// Where the process's memory cgroup is in the file system: its directory,
// and the directories above it up to the top of the mount (the mount
// shows nothing higher), each given by its length as a prefix of directory.
struct CgroupPlace {
    CgroupVersion version = CgroupVersion::V2;
    std::size_t levels = 0;                        // levelEnds[0] is the cgroup's own
    std::size_t levelEnds[kMaxCgroupLevels] = {};  // lengths of directory, longest first
    std::size_t length = 0;
    char directory[kMaxCgroupDirectory] = {};

    std::string_view path() const { return {directory, length}; }
    std::string_view level(std::size_t i) const { return {directory, levelEnds[i]}; }
};

// Looks through /proc/self/mountinfo for the mount that shows the
// process's memory cgroup: a v1 "cgroup" mount with the memory controller
// when /proc/self/cgroup has a v1 memory line (the controller is then not in
// v2 on a hybrid machine), otherwise a "cgroup2" mount. The mount's root
// field must lead to the cgroup's path; of several mounts the one that
// shows the most levels above it wins. Text may come in pieces of whole
// lines; a line too long to take whole is skipped by the reader.
class CgroupMountSearch {
  public:
    // prefix goes in front of every mount point (a test's fixture tree; empty
    // for the real file system). The text of paths and prefix must outlive
    // the search.
    CgroupMountSearch(const CgroupPaths &paths, std::string_view prefix);
    void addLines(std::string_view lines);
    // The place found, or nothing when no mount shows the cgroup.
    const CgroupPlace *place() const { return found_ ? &best_ : nullptr; }

  private:
    void consider(std::string_view line);

    CgroupVersion version_ = CgroupVersion::V2;
    std::string_view path_;
    bool any_ = false;
    std::string_view prefix_;
    bool found_ = false;
    std::size_t bestRootLength_ = 0;
    CgroupPlace best_;
};

// A limit file (memory.max, memory.swap.max, memory.limit_in_bytes,
// memory.memsw.limit_in_bytes): bytes, or kNoLimit for "max" and for v1's
// unlimited. Fails unless the text is one value and a newline.
std::optional<std::uint64_t> parseCgroupLimit(std::string_view text);

// A usage file (memory.current, memory.swap.current, memory.usage_in_bytes,
// memory.memsw.usage_in_bytes): one number of bytes and a newline.
std::optional<std::uint64_t> parseCgroupBytes(std::string_view text);

// The memory.stat figures the status needs. v2: inactive_file. v1: the
// hierarchy's total_inactive_file, and the smallest limits on the way up,
// hierarchical_memory_limit and hierarchical_memsw_limit (each absent on
// kernels or settings without it; kNoLimit when unlimited).
struct MemoryStat {
    std::uint64_t inactiveFile = 0;
    std::optional<std::uint64_t> hierarchicalLimit;
    std::optional<std::uint64_t> hierarchicalSwapLimit;  // memory plus swap
};
// Fails when the inactive file figure is missing or a figure it relies on
// is garbled.
std::optional<MemoryStat> parseMemoryStat(std::string_view text, CgroupVersion version);

// What the cgroup's files say, in bytes.
struct CgroupMemory {
    std::uint64_t limit = kNoLimit;      // the smallest on the way up
    std::uint64_t usage = 0;             // in use where the limit is set, cache included
    std::uint64_t inactiveFile = 0;      // file cache the kernel can take back first
    std::uint64_t swapLimit = kNoLimit;  // swap the cgroup may use
    std::optional<std::uint64_t> memoryAndSwapUsage;  // absent: swap use not counted
};

// The status a process in the cgroup is given. With a limit below the
// machine's total, the physical figures are the limit and what is left of
// it (the inactive file cache counted as free, never more than the machine
// has free), the load follows from them, and the page file is the limit
// plus the swap the cgroup may use, never more than the machine's. With no
// limit, or one at or above the machine's memory, machine comes back as it is.
MEMORYSTATUSEX limitedMemoryStatus(const MEMORYSTATUSEX &machine, const CgroupMemory &cgroup);

}  // namespace qz::os
