// The process's memory cgroup read from the file system: where it is, and
// its limits and usage.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "cgroup.h"

namespace qz::os {

// Finds the memory cgroup of the process from root's /proc/self/cgroup and
// /proc/self/mountinfo (root: "" for the real file system, or a test's
// fixture tree) and keeps, of the levels from it up to the top of its
// mount, those that can carry a limit: a v2 level with a memory.max (the
// hierarchy's top has none) and every v1 level but the top of the
// hierarchy. False when there is no such cgroup or its files say nothing.
bool locateMemoryCgroup(std::string_view root, CgroupPlace &place);

// What the cgroup's files say now, when a limit below memTotal holds on
// the way up: the smallest, and the usage of the cgroup that sets it (which
// counts the usage of every cgroup below it); nothing when none does, or
// when a file it needs is missing or garbled. The swap files are read only
// when the machine has swap.
std::optional<CgroupMemory> readCgroupMemory(const CgroupPlace &place, std::uint64_t memTotal,
                                             bool machineHasSwap);

// The same for the calling process's own memory cgroup. Its place is kept
// between calls and found again when half a second has passed or the
// process is not the one that found it (a fork child); limits and usage
// are read on every call.
std::optional<CgroupMemory> ownCgroupMemory(std::uint64_t memTotal, bool machineHasSwap);

}  // namespace qz::os
