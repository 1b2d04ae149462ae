#include "memory_cgroup.h"

#include <dirent.h>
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
    char firstPath[PATH_MAX];        // the same when the find began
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

// How a find went: to the end, stopped by a garbled file, or by a level
// that was there a moment ago and is gone (the process moved).
enum class Outcome { Done, Garbled, Vanished };

// Whether the directory of the level of length is there.
bool levelExists(FindWork &work, std::size_t length) {
    if (length + 1 > sizeof work.file) return false;
    std::memcpy(work.file, work.directory, length);
    work.file[length] = '\0';
    return CallFile(work.file).isOpen();
}

// The limit in source of the level of length: kNoLimit where the level is
// there without such a file (the top of a v2 hierarchy, a level the memory
// controller is not handed down to, v1 without swap accounting).
Outcome limitIn(FindWork &work, std::size_t length, KernelSource source, std::uint64_t &limit) {
    char text[64];
    if (!pathIn({work.directory, length}, source, work.file)) return Outcome::Garbled;
    const ssize_t size = readFile(work.file, text, sizeof text);
    if (size < 0) {
        if (errno != ENOENT || !levelExists(work, length)) return Outcome::Vanished;
        limit = kNoLimit;
        return Outcome::Done;
    }
    const auto parsed = parseCgroupLimit({text, static_cast<std::size_t>(size)});
    if (!parsed) return Outcome::Garbled;
    limit = *parsed;
    return Outcome::Done;
}

// Each level from the cgroup's directory up to top, the last, in turn,
// until one does not end Done.
template <typename Visit>
Outcome eachLevel(std::string_view directory, std::size_t top, Visit visit) {
    for (std::optional<std::size_t> length = directory.size(); length;
         length = parentLevel(directory.substr(0, *length), top))
        if (const Outcome outcome = visit(*length); outcome != Outcome::Done) return outcome;
    return Outcome::Done;
}

// v2: a level with a memory.max may limit memory, and one with a
// memory.swap.max swap. The top of the hierarchy has neither, nor has a
// level whose parent does not hand the memory controller down.
Outcome findV2(FindWork &work, std::string_view directory, std::size_t top, Choice &choice) {
    return eachLevel(directory, top, [&](std::size_t length) {
        std::uint64_t limit = kNoLimit, swapLimit = kNoLimit;
        Outcome outcome = limitIn(work, length, KernelSource::CgroupMax, limit);
        if (outcome == Outcome::Done)
            outcome = limitIn(work, length, KernelSource::CgroupSwapMax, swapLimit);
        if (outcome != Outcome::Done) return outcome;
        choice.consider(limit, length);
        choice.swapLimit = std::min(choice.swapLimit, swapLimit);
        return Outcome::Done;
    });
}

// The statistics of the level at path, a line at a time; nothing when the
// file cannot be read.
std::optional<MemoryStat> statAt(const char *path, CgroupVersion version) {
    MemoryStat stat;
    char buffer[4096];
    CallFile file(path);
    if (!forEachLine(file, buffer,
                     [&](std::string_view line) { addMemoryStatLine(stat, line, version); }))
        return std::nullopt;
    return stat;
}

// v1: every level but the top of the hierarchy, which takes no limit, may
// limit memory, and memory and swap together. A limit set above the top of
// the mount shows only in the levels' memory.stat, which sums up the limits
// from a level up: where it is the smallest, the highest level in sight
// stands for the one that sets it.
Outcome findV1(FindWork &work, std::string_view directory, std::size_t top, Choice &choice) {
    std::optional<std::size_t> highest;
    const Outcome outcome = eachLevel(directory, top, [&](std::size_t length) {
        if (!pathIn({work.directory, length}, KernelSource::CgroupV1HierarchyRoot, work.file))
            return Outcome::Garbled;
        if (access(work.file, F_OK) == 0) return Outcome::Done;
        std::uint64_t limit = kNoLimit, together = kNoLimit;
        Outcome read = limitIn(work, length, KernelSource::CgroupV1Limit, limit);
        if (read == Outcome::Done)
            read = limitIn(work, length, KernelSource::CgroupV1SwapLimit, together);
        if (read != Outcome::Done) return read;
        choice.consider(limit, length);
        choice.swapLimit = std::min(choice.swapLimit, together);
        highest = length;
        return Outcome::Done;
    });
    if (outcome != Outcome::Done || !highest) return outcome;
    if (!pathIn({work.directory, *highest}, KernelSource::CgroupStat, work.file))
        return Outcome::Garbled;
    const auto stat = statAt(work.file, CgroupVersion::V1);
    if (!stat) return levelExists(work, *highest) ? Outcome::Garbled : Outcome::Vanished;
    if (!stat->complete()) return Outcome::Garbled;
    choice.consider(stat->hierarchicalLimit.value_or(kNoLimit), *highest);
    choice.swapLimit = std::min(choice.swapLimit, stat->hierarchicalSwapLimit.value_or(kNoLimit));
    return Outcome::Done;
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

// Whether root's process sees the whole of each hierarchy: it is in the
// first cgroup namespace, or the kernel has none (no link to tell it).
bool inFirstCgroupNamespace(std::string_view root, FindWork &work) {
    if (!pathIn(root, KernelSource::SelfCgroupNamespace, work.file)) return false;
    char name[64];
    const ssize_t size = readlink(work.file, name, sizeof name);
    if (size < 0) return errno == ENOENT;
    // The kernel gives its first cgroup namespace this fixed number.
    return std::string_view(name, static_cast<std::size_t>(size)) == "cgroup:[4026531835]";
}

// Whether the cgroup.procs of the directory of length lists pid.
bool listsProcess(FindWork &work, std::size_t length, pid_t pid) {
    if (!pathIn({work.directory, length}, KernelSource::CgroupProcs, work.file)) return false;
    CallFile file(work.file);
    bool listed = false;
    char buffer[512];
    forEachLine(file, buffer, [&](std::string_view line) {
        const auto number = takeDecimal(line);
        if (number && line.empty() && *number == static_cast<std::uint64_t>(pid)) listed = true;
    });
    return listed;
}

// How many directories a search of a namespace's mount looks into at most.
constexpr int kSearchBudget = 4096;

// Looks levels deep below the directory of length (in work.directory) for
// the one with tail below it whose cgroup.procs lists pid; on success its
// directory is in work.directory, and its length in found.
bool searchBelow(FindWork &work, std::size_t length, std::size_t levels, std::string_view tail,
                 pid_t pid, int &budget, std::size_t &found) {
    if (levels == 0) {
        if (length + tail.size() >= sizeof work.directory) return false;
        if (!tail.empty()) std::memcpy(work.directory + length, tail.data(), tail.size());
        if (!listsProcess(work, length + tail.size(), pid)) return false;
        found = length + tail.size();
        return true;
    }
    if (length + 1 > sizeof work.directory) return false;
    work.directory[length] = '\0';
    DIR *directory = opendir(work.directory);
    if (directory == nullptr) return false;
    bool done = false;
    while (!done && budget > 0) {
        const dirent *entry = readdir(directory);
        if (entry == nullptr) break;
        const std::string_view name(entry->d_name);
        if (entry->d_type != DT_DIR || name == "." || name == "..") continue;
        --budget;
        if (length + 1 + name.size() >= sizeof work.directory) continue;
        work.directory[length] = '/';
        std::memcpy(work.directory + length + 1, name.data(), name.size());
        done = searchBelow(work, length + 1 + name.size(), levels - 1, tail, pid, budget, found);
    }
    closedir(directory);
    return done;
}

// The deepest namespace the search goes through.
constexpr std::size_t kMostLevelsAbove = 64;

// One find, from the start.
Outcome findOnce(std::string_view root, LimitingLevel &level, pid_t pid, FindWork &work) {
    level.found = LimitingLevel::Found::Unreadable;
    std::optional<CgroupLine> line;
    if (!findCgroupLine(root, work, line)) return Outcome::Garbled;
    if (!line) {
        level.found = LimitingLevel::Found::None;
        return Outcome::Done;
    }
    CgroupMountSearch search(*line, root, work.directory);
    if (!pathIn(root, KernelSource::SelfMountinfo, work.file)) return Outcome::Garbled;
    CallFile mounts(work.file);
    if (!forEachLine(mounts, work.lines, [&](std::string_view l) { search.addLine(l); }))
        return Outcome::Garbled;
    if (!search.found()) {
        // At the top of the whole hierarchy nothing can limit; anywhere
        // else a limit the mount table does not show may hold.
        level.found = line->path == "/" && inFirstCgroupNamespace(root, work)
                          ? LimitingLevel::Found::None
                          : LimitingLevel::Found::Unseen;
        return Outcome::Done;
    }
    std::size_t length = search.directory().size();
    if (search.throughNamespace()) {
        const auto tail = search.cgroupPath() == "/" ? std::string_view() : search.cgroupPath();
        int budget = kSearchBudget;
        if (search.levelsAbove() > kMostLevelsAbove ||
            !searchBelow(work, search.top(), search.levelsAbove(), tail, pid, budget, length)) {
            // Not found where it was a moment ago: it may have moved.
            level.found = LimitingLevel::Found::Unseen;
            return budget > 0 ? Outcome::Vanished : Outcome::Done;
        }
    }
    const std::string_view directory(work.directory, length);
    Choice choice;
    const auto find = line->version == CgroupVersion::V1 ? findV1 : findV2;
    const CgroupLine first{line->version, {work.firstPath, line->path.size()}};
    std::memcpy(work.firstPath, line->path.data(), line->path.size());
    if (const Outcome outcome = find(work, directory, search.top(), choice);
        outcome != Outcome::Done)
        return outcome;
    // A process moved while its levels were read may have had them read
    // at its old place, or at a new cgroup made under the old one's name:
    // only a find the process stayed put through counts.
    std::optional<CgroupLine> again;
    if (!findCgroupLine(root, work, again)) return Outcome::Garbled;
    if (!again || again->version != first.version || again->path != first.path)
        return Outcome::Vanished;
    level.found =
        choice.limit == kNoLimit ? LimitingLevel::Found::None : LimitingLevel::Found::Limit;
    level.version = line->version;
    level.limit = choice.limit;
    level.swapLimit = choice.swapLimit;
    level.length = choice.length;
    std::memcpy(level.path, directory.data(), choice.length);
    return Outcome::Done;
}

// A control file's path in a level's directory: on the stack where it
// fits, which is nearly always, on the heap where it does not.
class LevelFile {
  public:
    LevelFile(const LimitingLevel &level, KernelSource source) {
        const char *known = pathOf(source);
        if (known == nullptr) return;
        const std::string_view name(known);
        const std::size_t size = level.length + 1 + name.size() + 1;
        char *out = small_;
        if (size > sizeof small_) {
            large_.reset(new (std::nothrow) char[size]);
            out = large_.get();
        }
        if (out == nullptr) return;
        std::memcpy(out, level.path, level.length);
        out[level.length] = '/';
        std::memcpy(out + level.length + 1, name.data(), name.size());
        out[size - 1] = '\0';
        path_ = out;
    }
    const char *path() const { return path_; }

  private:
    char small_[512];
    std::unique_ptr<char[]> large_;
    const char *path_ = nullptr;
};

// The bytes in the usage file source of level's directory.
std::optional<std::uint64_t> bytesAt(const LimitingLevel &level, KernelSource source) {
    char text[64];
    const ssize_t size = readFile(LevelFile(level, source).path(), text, sizeof text);
    if (size < 0) return std::nullopt;
    return parseCgroupBytes({text, static_cast<std::size_t>(size)});
}

// How many times a find starts again when a level vanishes under it.
constexpr int kFindAttempts = 8;

}  // namespace

void findLimitingLevel(std::string_view root, LimitingLevel &level, pid_t pid) {
    level.found = LimitingLevel::Found::Unreadable;
    level.unsettled = true;  // until a find ends
    const std::unique_ptr<FindWork> work(new (std::nothrow) FindWork);
    if (!work) return;
    level.unsettled = false;
    // After the last attempt the level stays unreadable, or unseen where
    // the process's cgroup was not where the mount table said, and unsettled.
    for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
        const Outcome outcome = findOnce(root, level, pid, *work);
        if (outcome == Outcome::Done) return;
        if (outcome == Outcome::Garbled) {
            level.found = LimitingLevel::Found::Unreadable;
            return;
        }
    }
    level.unsettled = true;
}

std::optional<CgroupMemory> readLimitingLevel(const LimitingLevel &level, bool machineHasSwap) {
    const bool v1 = level.version == CgroupVersion::V1;
    const auto usage =
        bytesAt(level, v1 ? KernelSource::CgroupV1Usage : KernelSource::CgroupCurrent);
    if (!usage) return std::nullopt;
    const auto stat = statAt(LevelFile(level, KernelSource::CgroupStat).path(), level.version);
    if (!stat || !stat->complete()) return std::nullopt;

    CgroupMemory memory;
    // v1 sums up the limits from the level up: those above the top of the
    // mount too, and one set since the level was found.
    memory.limit = std::min(level.limit, stat->hierarchicalLimit.value_or(kNoLimit));
    memory.usage = *usage;
    memory.inactiveFile = *stat->inactiveFile;
    if (!machineHasSwap) {
        memory.swapLimit = 0;
        memory.memoryAndSwapUsage = memory.usage;
    } else if (v1) {
        // v1 limits memory and swap together: the smallest such limit from
        // the process's own level up, below the limiting level too.
        const auto together =
            std::min(level.swapLimit, stat->hierarchicalSwapLimit.value_or(kNoLimit));
        memory.swapLimit =
            together == kNoLimit ? kNoLimit : saturatingSubtract(together, memory.limit);
        if (stat->swap) memory.memoryAndSwapUsage = saturatingAdd(memory.usage, *stat->swap);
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
