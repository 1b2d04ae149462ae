// The process's memory cgroup read from the file system: which level of it
// sets the limit that holds, found now and then, and what that level's
// files say, read on every call.
#pragma once

#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cgroup.h"
#include "platform.h"

namespace qz::os {

// Room for a level's directory and a control file's name after it: a mount
// point and a cgroup path, each as long as the kernel writes one, and a
// test's fixture root in front.
inline constexpr std::size_t kLevelPathRoom = 2 * PATH_MAX + 256;

// The level whose limit holds: of the levels from the process's cgroup up
// to the top of its mount, the one with the smallest limit (of two with the
// same, the higher: it counts more usage against it).
struct LimitingLevel {
    enum class Found {
        None,        // no level sets a limit, or the process is in no memory hierarchy
        Limit,       // the level below sets one
        Unreadable,  // a file it needs is garbled, or the levels kept vanishing
        Unseen,      // no mount in sight shows the process's cgroup: cannot tell
    };
    Found found = Found::None;
    CgroupVersion version = CgroupVersion::V2;
    std::uint64_t limit = kNoLimit;  // its own memory.max or memory.limit_in_bytes
    // The smallest swap limit on the way up: v2's memory.swap.max (swap
    // alone), v1's memory.memsw.limit_in_bytes (memory and swap together).
    std::uint64_t swapLimit = kNoLimit;
    // The find ran out of attempts while levels kept vanishing (the process
    // being moved): an answer for this call at most, never one to keep.
    bool unsettled = false;
    std::size_t length = 0;          // of its directory, at the front of path
    char path[kLevelPathRoom] = {};  // the directory

    std::string_view directory() const { return {path, length}; }
};

// Finds the limiting level of the process's memory cgroup from root's
// /proc/self/cgroup and /proc/self/mountinfo and the limit files on the way
// up (root: "" for the real file system, or a test's fixture tree). The
// files are read a line at a time, whatever their size. A level that
// vanishes while it is read means the process moved (or its cgroup went):
// the whole find starts again, a few times at most, and nothing read from
// the vanished level is kept.
//
// Inside a cgroup namespace whose mount table shows only a mount made
// outside it, the process's own directory is the one some levels below the
// mount point whose cgroup.procs lists the process (pid: its number there).
void findLimitingLevel(std::string_view root, LimitingLevel &level, pid_t pid);

// What the limiting level's files say now; nothing when a file is missing
// (the cgroup may have been removed) or garbled. The swap usage is read
// only when the machine has swap.
std::optional<CgroupMemory> readLimitingLevel(const LimitingLevel &level, bool machineHasSwap);

// The machine's figures in status brought within the limit of the calling
// process's own memory cgroup, where one below the machine's memory holds.
// The limiting level is kept for the whole process and found again when
// half a second has passed, in a fork child (however made), and at once
// when its files are gone. False when the limit cannot be told.
bool limitToOwnCgroup(MEMORYSTATUSEX &status);

}  // namespace qz::os
