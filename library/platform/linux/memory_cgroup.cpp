#include "memory_cgroup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "proc_file.h"
#include "saturate.h"

namespace qz::os {
namespace {

// What finding the level works in, on the heap: it happens only now and
// then, and a whole line of mountinfo (a mount's root and mount point,
// escaped) is more than a call may keep on its stack.
struct FindWork {
    char lines[64 * 1024];
    char cgroupPath[PATH_MAX];       // the process's path in its memory hierarchy
    char directory[kLevelPathRoom];  // its cgroup's directory
    char file[kLevelPathRoom];       // a file's path being read
};

// The level with the smallest limit found so far.
struct Choice {
    std::uint64_t limit = kNoLimit;
    std::uint64_t swapLimit = kNoLimit;
    std::size_t length = 0;

    void consider(std::uint64_t levelLimit, std::size_t levelLength) {
        if (levelLimit > limit) return;
        limit = levelLimit;
        length = levelLength;
    }
};

// The limit in source of the level of length: kNoLimit where the level has
// no such file; nothing when it is garbled or cannot be read.
std::optional<std::uint64_t> limitIn(FindWork &work, std::size_t length, KernelSource source) {
    char text[64];
    if (!pathIn({work.directory, length}, source, work.file)) return std::nullopt;
    const ssize_t size = readFile(work.file, text, sizeof text);
    if (size < 0) return errno == ENOENT ? std::optional(kNoLimit) : std::nullopt;
    return parseCgroupLimit({text, static_cast<std::size_t>(size)});
}

// Each level from the cgroup's directory up to top, the last, in turn.
template <typename Visit>
bool eachLevel(std::string_view directory, std::size_t top, Visit visit) {
    for (std::optional<std::size_t> length = directory.size(); length;
         length = parentLevel(directory.substr(0, *length), top))
        if (!visit(*length)) return false;
    return true;
}

// v2: a level with a memory.max may limit memory, and one with a
// memory.swap.max swap. The top of the hierarchy has neither, nor has a
// level whose parent does not hand the memory controller down.
bool findV2(FindWork &work, std::string_view directory, std::size_t top, Choice &choice) {
    return eachLevel(directory, top, [&](std::size_t length) {
        const auto limit = limitIn(work, length, KernelSource::CgroupMax);
        const auto swapLimit = limitIn(work, length, KernelSource::CgroupSwapMax);
        if (!limit || !swapLimit) return false;
        choice.consider(*limit, length);
        choice.swapLimit = std::min(choice.swapLimit, *swapLimit);
        return true;
    });
}

// The statistics of the level at path, a line at a time.
MemoryStat statAt(const char *path, CgroupVersion version) {
    MemoryStat stat;
    char buffer[4096];
    CallFile file(path);
    if (!forEachLine(file, buffer,
                     [&](std::string_view line) { addMemoryStatLine(stat, line, version); }))
        stat.garbled = true;
    return stat;
}

// v1: every level but the top of the hierarchy, which takes no limit, may
// limit memory. A limit set above the top of the mount shows only in the
// levels' memory.stat, which sums up the limits from a level up: where it
// is the smallest, the highest level in sight stands for the one that sets it.
bool findV1(FindWork &work, std::string_view directory, std::size_t top, Choice &choice) {
    std::optional<std::size_t> highest;
    const bool read = eachLevel(directory, top, [&](std::size_t length) {
        if (!pathIn({work.directory, length}, KernelSource::CgroupV1HierarchyRoot, work.file))
            return false;
        if (access(work.file, F_OK) == 0) return true;
        const auto limit = limitIn(work, length, KernelSource::CgroupV1Limit);
        if (!limit) return false;
        choice.consider(*limit, length);
        highest = length;
        return true;
    });
    if (!read || !highest) return read;
    if (!pathIn({work.directory, *highest}, KernelSource::CgroupStat, work.file)) return false;
    const auto stat = statAt(work.file, CgroupVersion::V1);
    if (!stat.complete()) return false;
    choice.consider(stat.hierarchicalLimit.value_or(kNoLimit), *highest);
    return true;
}

// The process's path in its memory hierarchy, from root's /proc/self/cgroup:
// v1's where both versions have a line (the controller is then not in v2
// on a hybrid machine). Nothing where there is none; unreadable, false.
bool findCgroupLine(std::string_view root, FindWork &work, std::optional<CgroupLine> &found) {
    if (!pathIn(root, KernelSource::SelfCgroup, work.file)) return false;
    CallFile file(work.file);
    if (!file.isOpen()) return errno == ENOENT;  // a kernel without cgroups
    return forEachLine(file, work.lines, [&](std::string_view line) {
        const auto place = parseCgroupLine(line);
        if (!place || place->path.size() > sizeof work.cgroupPath) return;
        if (found && (found->version == CgroupVersion::V1 || place->version == CgroupVersion::V2))
            return;  // the first line of each version
        std::memcpy(work.cgroupPath, place->path.data(), place->path.size());
        found = CgroupLine{place->version, {work.cgroupPath, place->path.size()}};
    });
}

// The path of source in level's directory, written after the directory.
const char *fileAt(LimitingLevel &level, KernelSource source) {
    const char *known = pathOf(source);
    if (known == nullptr) return nullptr;
    const std::string_view name(known);
    if (level.length + 1 + name.size() >= sizeof level.path) return nullptr;
    char *end = level.path + level.length;
    *end = '/';
    std::memcpy(end + 1, name.data(), name.size());
    end[1 + name.size()] = '\0';
    return level.path;
}

// The bytes in the usage file source of level's directory.
std::optional<std::uint64_t> bytesAt(LimitingLevel &level, KernelSource source) {
    char text[64];
    const ssize_t size = readFile(fileAt(level, source), text, sizeof text);
    if (size < 0) return std::nullopt;
    return parseCgroupBytes({text, static_cast<std::size_t>(size)});
}

}  // namespace

void findLimitingLevel(std::string_view root, LimitingLevel &level) {
    level.found = LimitingLevel::Found::Unreadable;
    const std::unique_ptr<FindWork> work(new (std::nothrow) FindWork);
    if (!work) return;
    std::optional<CgroupLine> line;
    if (!findCgroupLine(root, *work, line)) return;
    if (!line) {
        level.found = LimitingLevel::Found::None;
        return;
    }
    CgroupMountSearch search(*line, root, work->directory);
    if (!pathIn(root, KernelSource::SelfMountinfo, work->file)) return;
    CallFile mounts(work->file);
    if (!forEachLine(mounts, work->lines, [&](std::string_view l) { search.addLine(l); })) return;
    if (!search.found()) {
        level.found = LimitingLevel::Found::None;
        return;
    }
    const auto directory = search.directory();
    Choice choice;
    const auto find = line->version == CgroupVersion::V1 ? findV1 : findV2;
    if (!find(*work, directory, search.top(), choice)) return;
    level.found =
        choice.limit == kNoLimit ? LimitingLevel::Found::None : LimitingLevel::Found::Limit;
    level.version = line->version;
    level.limit = choice.limit;
    level.swapLimit = choice.swapLimit;
    level.length = choice.length;
    std::memcpy(level.path, directory.data(), choice.length);
}

std::optional<CgroupMemory> readLimitingLevel(LimitingLevel &level, bool machineHasSwap) {
    const bool v1 = level.version == CgroupVersion::V1;
    const auto usage =
        bytesAt(level, v1 ? KernelSource::CgroupV1Usage : KernelSource::CgroupCurrent);
    if (!usage) return std::nullopt;
    const auto stat = statAt(fileAt(level, KernelSource::CgroupStat), level.version);
    if (!stat.complete()) return std::nullopt;

    CgroupMemory memory;
    // v1 sums up the limits from the level up: those above the top of the
    // mount too, and one set since the level was found.
    memory.limit = std::min(level.limit, stat.hierarchicalLimit.value_or(kNoLimit));
    memory.usage = *usage;
    memory.inactiveFile = *stat.inactiveFile;
    if (!machineHasSwap) {
        memory.swapLimit = 0;
        memory.memoryAndSwapUsage = memory.usage;
    } else if (v1) {
        // v1 limits memory and swap together.
        const auto together = stat.hierarchicalSwapLimit.value_or(kNoLimit);
        memory.swapLimit =
            together == kNoLimit ? kNoLimit : saturatingSubtract(together, memory.limit);
        if (stat.swap) memory.memoryAndSwapUsage = saturatingAdd(memory.usage, *stat.swap);
    } else {
        // Without a readable memory.swap.current (a kernel that does not
        // count swap per cgroup) the cgroup's swap use is not known.
        memory.swapLimit = level.swapLimit;
        if (const auto swap = bytesAt(level, KernelSource::CgroupSwapCurrent))
            memory.memoryAndSwapUsage = saturatingAdd(memory.usage, *swap);
    }
    return memory;
}

}  // namespace qz::os
