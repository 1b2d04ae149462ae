#include "memory_cgroup.h"

#include <algorithm>
#include <climits>

#include "proc_file.h"
#include "saturate.h"

namespace qz::os {
namespace {

// The control files of each version: the limit on one level, the usage, the
// swap limit and the swap usage (v1: memory and swap together).
struct VersionFiles {
    KernelSource limit, usage, swapLimit, swapUsage;
};

const VersionFiles &filesOf(CgroupVersion version) {
    static constexpr VersionFiles v1{KernelSource::CgroupV1Limit, KernelSource::CgroupV1Usage,
                                     KernelSource::CgroupV1SwapLimit,
                                     KernelSource::CgroupV1SwapUsage};
    static constexpr VersionFiles v2{KernelSource::CgroupMax, KernelSource::CgroupCurrent,
                                     KernelSource::CgroupSwapMax, KernelSource::CgroupSwapCurrent};
    return version == CgroupVersion::V1 ? v1 : v2;
}

// A small control file: one number or "max".
struct Small {
    char text[64];
    ssize_t size = -1;
    bool read(std::string_view directory, KernelSource source) {
        size = readSourceIn(directory, source, text, sizeof text);
        return size >= 0;
    }
    std::string_view view() const { return {text, static_cast<std::size_t>(size)}; }
};

std::optional<std::uint64_t> readBytes(std::string_view directory, KernelSource source) {
    Small file;
    if (!file.read(directory, source)) return std::nullopt;
    return parseCgroupBytes(file.view());
}

// The smallest limit in source on the place's levels from first on, the
// level that sets it (the higher one of two that set the same: it counts
// more usage against it), and how many levels were read: all of them, or up
// to the first whose limit is at or below stopAt. A level without the file
// sets none. Nothing when a file is garbled.
struct Smallest {
    std::uint64_t limit = kNoLimit;
    std::size_t level = 0;
    std::size_t levelsRead = 0;
};
std::optional<Smallest> smallestLimit(const CgroupPlace &place, KernelSource source,
                                      std::size_t first = 0, std::uint64_t stopAt = 0) {
    Smallest smallest;
    for (std::size_t i = first; i < place.levels; ++i) {
        smallest.levelsRead = i + 1;
        Small file;
        if (!file.read(place.level(i), source)) continue;
        const auto limit = parseCgroupLimit(file.view());
        if (!limit) return std::nullopt;
        if (*limit <= smallest.limit) smallest = {*limit, i, i + 1};
        if (smallest.limit <= stopAt) break;
    }
    return smallest;
}

// The usage and memory.stat of one level.
struct LevelFigures {
    std::uint64_t usage;
    MemoryStat stat;
};
std::optional<LevelFigures> figuresAt(const CgroupPlace &place, std::size_t level) {
    const auto directory = place.level(level);
    const auto usage = readBytes(directory, filesOf(place.version).usage);
    if (!usage) return std::nullopt;
    char text[4096];
    const ssize_t size = readSourceIn(directory, KernelSource::CgroupStat, text, sizeof text);
    if (size < 0) return std::nullopt;
    const auto stat = parseMemoryStat({text, static_cast<std::size_t>(size)}, place.version);
    if (!stat) return std::nullopt;
    return LevelFigures{*usage, *stat};
}

// Feeds the lines of root's /proc/self/mountinfo to search, a buffer at a
// time. A line longer than the buffer (no cgroup mount has one) is skipped.
bool searchMounts(std::string_view root, CgroupMountSearch &search) {
    char path[PATH_MAX];
    if (!pathIn(root, KernelSource::SelfMountinfo, path, sizeof path)) return false;
    CallFile file(path);
    char buffer[4096];
    std::size_t held = 0;
    bool skipping = false;
    // A mount table larger than this is not one the kernel wrote.
    for (std::size_t total = 0; total < (std::size_t{64} << 20);) {
        const ssize_t got = file.read(buffer + held, sizeof buffer - held);
        if (got < 0) return false;
        if (got == 0) return true;
        total += static_cast<std::size_t>(got);
        held += static_cast<std::size_t>(got);
        std::string_view text(buffer, held);
        const auto end = text.rfind('\n');
        if (end == std::string_view::npos) {
            if (held == sizeof buffer) {
                held = 0;
                skipping = true;
            }
            continue;
        }
        auto lines = text.substr(0, end + 1);
        if (skipping) {
            lines.remove_prefix(lines.find('\n') + 1);
            skipping = false;
        }
        search.addLines(lines);
        held = text.size() - (end + 1);
        std::copy(buffer + end + 1, buffer + end + 1 + held, buffer);
    }
    return false;
}

}  // namespace

bool locateMemoryCgroup(std::string_view root, CgroupPlace &place) {
    char cgroupText[4096];
    const ssize_t size =
        readSourceIn(root, KernelSource::SelfCgroup, cgroupText, sizeof cgroupText);
    if (size <= 0 || static_cast<std::size_t>(size) == sizeof cgroupText) return false;
    const auto paths = parseProcCgroup({cgroupText, static_cast<std::size_t>(size)});

    CgroupMountSearch search(paths, root);
    if (!searchMounts(root, search) || search.place() == nullptr) return false;
    place = *search.place();

    // Keep the levels that can carry a limit. The first one kept is where
    // the process's memory is counted: in v2 a cgroup whose parent does not
    // hand the memory controller down has no memory files, and its memory
    // is counted in the nearest level above that has them.
    const auto limitFile = filesOf(place.version).limit;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < place.levels; ++i) {
        Small probe;
        if (!probe.read(place.level(i), limitFile)) continue;
        if (place.version == CgroupVersion::V1 &&
            probe.read(place.level(i), KernelSource::CgroupV1HierarchyRoot))
            continue;
        place.levelEnds[kept++] = place.levelEnds[i];
    }
    place.levels = kept;
    return kept > 0;
}

std::optional<CgroupMemory> readCgroupMemory(const CgroupPlace &place, std::uint64_t memTotal,
                                             bool machineHasSwap) {
    if (place.levels == 0) return std::nullopt;
    const auto &files = filesOf(place.version);
    // The limit that holds is the smallest on the way up, and what is left
    // of it is what the cgroup that sets it has left. v1 sums up the limits
    // from a level up in that level's memory.stat, so there the levels are
    // read only up to the first that limits, and further only when the sum
    // shows a smaller limit above it.
    const bool v1 = place.version == CgroupVersion::V1;
    auto smallest = smallestLimit(place, files.limit, 0, v1 ? memTotal - 1 : 0);
    if (!smallest || smallest->limit >= memTotal) return std::nullopt;
    auto figures = figuresAt(place, smallest->level);
    if (!figures) return std::nullopt;
    std::uint64_t limit = smallest->limit;
    if (v1) {
        const auto summed = figures->stat.hierarchicalLimit;
        if ((!summed || *summed < limit) && smallest->levelsRead < place.levels) {
            const auto above =
                smallestLimit(place, files.limit, smallest->levelsRead, summed.value_or(0));
            if (!above) return std::nullopt;
            if (above->limit <= limit) {
                smallest = above;
                limit = above->limit;
                figures = figuresAt(place, above->level);
                if (!figures) return std::nullopt;
            }
        }
        // The sum also holds the limits above the top of the mount.
        if (summed) limit = std::min(limit, *summed);
    }
    const auto &stat = figures->stat;
    const auto at = place.level(smallest->level);
    CgroupMemory memory;
    memory.limit = limit;
    memory.usage = figures->usage;
    memory.inactiveFile = stat.inactiveFile;

    if (!machineHasSwap) {
        memory.swapLimit = 0;
        memory.memoryAndSwapUsage = memory.usage;
        return memory;
    }
    if (place.version == CgroupVersion::V2) {
        const auto swapLimit = smallestLimit(place, files.swapLimit);
        if (!swapLimit) return std::nullopt;
        memory.swapLimit = swapLimit->limit;
        if (const auto swapUsage = readBytes(at, files.swapUsage))
            memory.memoryAndSwapUsage = qz::saturatingAdd(memory.usage, *swapUsage);
        return memory;
    }
    // v1 limits memory and swap together.
    std::uint64_t together = stat.hierarchicalSwapLimit.value_or(kNoLimit);
    if (!stat.hierarchicalSwapLimit) {
        Small file;
        if (file.read(at, files.swapLimit)) {
            const auto swapTogether = parseCgroupLimit(file.view());
            if (!swapTogether) return std::nullopt;
            together = *swapTogether;
        }
    }
    memory.swapLimit =
        together == kNoLimit ? kNoLimit : qz::saturatingSubtract(together, memory.limit);
    memory.memoryAndSwapUsage = readBytes(at, files.swapUsage);
    return memory;
}

}  // namespace qz::os
