// The process's memory cgroup and what its files say: where it is (from
// /proc/self/cgroup and /proc/self/mountinfo), its limits and usage (from
// its control files), and the memory status a process inside a limit is
// given. Pure functions over text; nothing here touches the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform.h"

namespace qz::os {

enum class CgroupVersion { V1, V2 };

inline constexpr std::uint64_t kNoLimit = UINT64_MAX;

// A limit as the kernel writes it in bytes, with "no limit" made kNoLimit:
// v1 writes it as the largest page-rounded signed 64-bit number
// ("9223372036854771712" with 4 KiB pages), and anything that close to it
// is no limit, whatever the page size.
std::uint64_t limitFrom(std::uint64_t bytes);

// A line of /proc/self/cgroup that places the process in a memory
// hierarchy: the v1 line whose controllers include "memory", or the v2 "0::"
// line. The path is always absolute ("/" inside a cgroup namespace).
struct CgroupLine {
    CgroupVersion version;
    std::string_view path;
};
std::optional<CgroupLine> parseCgroupLine(std::string_view line);

// Looks through /proc/self/mountinfo, a line at a time, for the mount that
// shows the process's memory cgroup: a v1 "cgroup" mount with the memory
// controller for a v1 place, a "cgroup2" mount for a v2 one. The mount's
// root field must lead to the cgroup's path; of several mounts the one that
// shows the most levels above it wins. The cgroup's directory is written
// into the caller's buffer: prefix (a test's fixture tree; empty for the
// real file system), the mount point, and the path below the mount's root.
//
// Inside a cgroup namespace the path is told from the namespace's root,
// and a mount made outside the namespace (never mounted again inside it)
// has its root above that: "/.." a level. Such a mount shows the cgroup
// too, some levels below its mount point whose names the mount table does
// not give: where no mount leads to the path, the one that climbs the most
// is taken, its mount point written as the directory, and levelsAbove()
// says how many levels of unknown names lie between it and the path
// (cgroupPath()), for the caller to look for on the file system.
class CgroupMountSearch {
  public:
    // The text of cgroup and prefix must outlive the search.
    CgroupMountSearch(const CgroupLine &cgroup, std::string_view prefix, std::span<char> directory);
    void addLine(std::string_view line);

    bool found() const { return found_; }
    // The cgroup's directory (the mount point where levelsAbove() is not
    // 0), and the length of the mount point at its front: the mount shows
    // nothing above that.
    std::string_view directory() const { return {out_.data(), length_}; }
    std::size_t top() const { return top_; }
    // Found where the mount's root is above the namespace's: how many
    // levels of unknown names lie below the mount point, and the path below
    // them ("/" for the namespace's root itself).
    bool throughNamespace() const { return found_ && !direct_; }
    std::size_t levelsAbove() const { return climb_; }
    std::string_view cgroupPath() const { return cgroup_.path; }

  private:
    bool write(std::string_view mountPoint, std::string_view below);

    CgroupLine cgroup_;
    bool clean_;  // a path that stays inside the mount it is found under
    std::string_view prefix_;
    std::span<char> out_;
    bool found_ = false, direct_ = false;
    std::size_t ups_ = 0;  // the levels the path climbs above the namespace's root first
    std::size_t bestRootLength_ = 0, length_ = 0, top_ = 0, climb_ = 0;
};

// The length of the directory one level above level, or nothing when
// level is at the top of its mount (top: the mount point's length).
std::optional<std::size_t> parentLevel(std::string_view level, std::size_t top);

// A limit file (memory.max, memory.swap.max, memory.limit_in_bytes): bytes,
// or kNoLimit for "max" and for v1's unlimited. Fails unless the text is
// one value and a newline.
std::optional<std::uint64_t> parseCgroupLimit(std::string_view text);

// A usage file (memory.current, memory.swap.current, memory.usage_in_bytes):
// one number of bytes and a newline.
std::optional<std::uint64_t> parseCgroupBytes(std::string_view text);

// The memory.stat figures the status needs, gathered a line at a time.
// v2: inactive_file. v1: the hierarchy's total_inactive_file and
// total_swap, and the smallest limits on the way up,
// hierarchical_memory_limit and hierarchical_memsw_limit (each absent on
// kernels or settings without it; kNoLimit when unlimited).
struct MemoryStat {
    std::optional<std::uint64_t> inactiveFile;
    std::optional<std::uint64_t> swap;
    std::optional<std::uint64_t> hierarchicalLimit;
    std::optional<std::uint64_t> hierarchicalSwapLimit;  // memory plus swap
    bool garbled = false;  // a line the status relies on is not a number

    // Whether the figures can be relied on: nothing garbled, and the
    // inactive file figure there.
    bool complete() const { return !garbled && inactiveFile; }
};
void addMemoryStatLine(MemoryStat &stat, std::string_view line, CgroupVersion version);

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
