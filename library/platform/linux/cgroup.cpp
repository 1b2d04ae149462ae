#include "cgroup.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "meminfo.h"
#include "saturate.h"
#include "text.h"

namespace qz::os {
namespace {

using qz::saturatingAdd;
using qz::saturatingSubtract;

// v1 writes "unlimited" as LONG_MAX rounded down to a whole page; anything
// that close to it is no limit, whatever the page size.
constexpr std::uint64_t kV1Unlimited = INT64_MAX - (std::uint64_t{1} << 20);

// Whether item is one of the comma-separated entries of list.
bool listHas(std::string_view list, std::string_view item) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (list.substr(0, comma) == item) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// An absolute path with no empty, "." or ".." step and no zero byte: a
// cgroup path that stays inside the mount it is found under and names the
// same file to open(). (A process outside its cgroup namespace sees a path
// that climbs with "..".)
bool isCleanPath(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    if (path.find('\0') != std::string_view::npos) return false;  // no path holds one
    if (path == "/") return true;
    path.remove_prefix(1);
    while (true) {
        const auto slash = path.find('/');
        const auto step = path.substr(0, slash);
        if (step.empty() || step == "." || step == "..") return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

// Takes one character off the front of a non-empty mountinfo field,
// undoing the kernel's octal escapes (space, tab, newline and backslash are
// written as \040, \011, \012, \134).
char takeUnescaped(std::string_view &field) {
    if (field.size() >= 4 && field[0] == '\\' && field[1] >= '0' && field[1] <= '3' &&
        field[2] >= '0' && field[2] <= '7' && field[3] >= '0' && field[3] <= '7') {
        const auto c =
            static_cast<char>((field[1] - '0') * 64 + (field[2] - '0') * 8 + (field[3] - '0'));
        field.remove_prefix(4);
        return c;
    }
    const char c = field.front();
    field.remove_prefix(1);
    return c;
}

// Whether a field unescaped holds a zero byte, which no path does.
bool holdsZero(std::string_view field) {
    while (!field.empty())
        if (takeUnescaped(field) == '\0') return true;
    return false;
}

// Where the part of path below a mount's root starts, when the root (as
// mountinfo writes it) leads to path; and the root's own length.
struct RootMatch {
    std::size_t below;
    std::size_t rootLength;
};
std::optional<RootMatch> matchRoot(std::string_view root, std::string_view path) {
    std::size_t matched = 0;
    while (!root.empty()) {
        const char c = takeUnescaped(root);
        if (matched == path.size() || path[matched] != c) return std::nullopt;
        ++matched;
    }
    if (matched == 1 && path.front() == '/') return RootMatch{path == "/" ? 1u : 0u, 1};  // "/"
    if (matched == path.size() || path[matched] == '/') return RootMatch{matched, matched};
    return std::nullopt;
}

// The next space-separated field of a mountinfo line.
std::string_view takeField(std::string_view &line) {
    const auto space = line.find(' ');
    const auto field = line.substr(0, space);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    return field;
}

// Fills in the directories above the cgroup's own, up to top (the mount
// point's length); the caller has made sure there are not too many.
void fillLevels(CgroupPlace &place, std::size_t top) {
    std::size_t end = place.length;
    place.levels = 0;
    while (place.levels < kMaxCgroupLevels) {
        place.levelEnds[place.levels++] = end;
        if (end <= top) return;
        while (end > top && place.directory[end - 1] != '/') --end;
        if (end > top) --end;  // the slash
    }
}

struct StatKey {
    std::string_view key;
    enum { Inactive, Limit, SwapLimit } what;
};

constexpr StatKey kV2Stat[] = {{"inactive_file", StatKey::Inactive}};
constexpr StatKey kV1Stat[] = {{"total_inactive_file", StatKey::Inactive},
                               {"hierarchical_memory_limit", StatKey::Limit},
                               {"hierarchical_memsw_limit", StatKey::SwapLimit}};

}  // namespace

CgroupPaths parseProcCgroup(std::string_view text) {
    CgroupPaths paths;
    while (const auto line = nextLine(text)) {
        // hierarchy-id:controllers:path; the path itself may hold colons.
        const auto first = line->find(':');
        if (first == std::string_view::npos) continue;
        const auto second = line->find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const auto id = line->substr(0, first);
        const auto controllers = line->substr(first + 1, second - first - 1);
        const auto path = line->substr(second + 1);
        if (path.empty() || path.front() != '/') continue;
        if (id == "0" && controllers.empty()) {
            if (!paths.v2) paths.v2 = path;
        } else if (listHas(controllers, "memory")) {
            if (!paths.v1) paths.v1 = path;
        }
    }
    return paths;
}

CgroupMountSearch::CgroupMountSearch(const CgroupPaths &paths, std::string_view prefix)
    : prefix_(prefix) {
    // The memory controller sits in one hierarchy only: v1 when a v1 line
    // names it, v2 otherwise.
    if (paths.v1) {
        version_ = CgroupVersion::V1;
        path_ = *paths.v1;
        any_ = true;
    } else if (paths.v2) {
        version_ = CgroupVersion::V2;
        path_ = *paths.v2;
        any_ = true;
    }
    if (any_ && !isCleanPath(path_)) any_ = false;
}

void CgroupMountSearch::addLines(std::string_view lines) {
    if (!any_) return;
    while (const auto line = nextLine(lines)) consider(*line);
}

void CgroupMountSearch::consider(std::string_view line) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    for (int i = 0; i < 3; ++i) takeField(line);
    const auto root = takeField(line);
    const auto mountPoint = takeField(line);
    const auto separator = line.find(" - ");
    if (root.empty() || mountPoint.empty() || separator == std::string_view::npos) return;
    line.remove_prefix(separator + 3);
    const auto type = takeField(line);
    takeField(line);  // source
    const auto superOptions = takeField(line);
    if (version_ == CgroupVersion::V2 ? type != "cgroup2"
                                      : type != "cgroup" || !listHas(superOptions, "memory"))
        return;

    const auto match = matchRoot(root, path_);
    if (!match || holdsZero(mountPoint)) return;
    if (found_ && match->rootLength >= bestRootLength_) return;  // shows no more than ours
    const auto below = path_.substr(match->below);

    // Checked before a byte is written, so a refused mount leaves the one we
    // have: the unescaped mount point is never longer than the escaped one,
    // and each step below it is one level.
    if (prefix_.size() + mountPoint.size() + below.size() + 1 > kMaxCgroupDirectory ||
        static_cast<std::size_t>(std::count(below.begin(), below.end(), '/')) >= kMaxCgroupLevels)
        return;
    CgroupPlace &place = best_;
    place.version = version_;
    std::memcpy(place.directory, prefix_.data(), prefix_.size());
    std::size_t length = prefix_.size();
    for (auto rest = mountPoint; !rest.empty();) place.directory[length++] = takeUnescaped(rest);
    if (length > prefix_.size() && place.directory[length - 1] == '/') --length;  // "/" itself
    const std::size_t top = length;
    std::memcpy(place.directory + length, below.data(), below.size());
    length += below.size();
    if (length == 0) place.directory[length++] = '/';
    place.length = length;
    fillLevels(place, top);
    bestRootLength_ = match->rootLength;
    found_ = true;
}

std::optional<std::uint64_t> parseCgroupBytes(std::string_view text) {
    const auto value = takeDecimal(text);
    if (!value || text != "\n") return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parseCgroupLimit(std::string_view text) {
    if (text == "max\n") return kNoLimit;
    const auto value = parseCgroupBytes(text);
    if (value && *value >= kV1Unlimited) return kNoLimit;
    return value;
}

std::optional<MemoryStat> parseMemoryStat(std::string_view text, CgroupVersion version) {
    const std::span<const StatKey> keys =
        version == CgroupVersion::V2 ? std::span<const StatKey>(kV2Stat) : kV1Stat;
    MemoryStat stat;
    bool inactiveSeen = false;
    while (const auto line = nextLine(text)) {
        const auto space = line->find(' ');
        if (space == std::string_view::npos) continue;
        const auto key = line->substr(0, space);
        for (const auto &wanted : keys) {
            if (key != wanted.key) continue;
            auto rest = line->substr(space + 1);
            auto value = takeDecimal(rest);
            if (!value || !rest.empty()) return std::nullopt;
            switch (wanted.what) {
                case StatKey::Inactive:
                    stat.inactiveFile = *value;
                    inactiveSeen = true;
                    break;
                case StatKey::Limit:
                    stat.hierarchicalLimit = *value >= kV1Unlimited ? kNoLimit : *value;
                    break;
                case StatKey::SwapLimit:
                    stat.hierarchicalSwapLimit = *value >= kV1Unlimited ? kNoLimit : *value;
                    break;
            }
        }
    }
    if (!inactiveSeen) return std::nullopt;
    return stat;
}

MEMORYSTATUSEX limitedMemoryStatus(const MEMORYSTATUSEX &machine, const CgroupMemory &cgroup) {
    if (cgroup.limit >= machine.ullTotalPhys) return machine;
    const std::uint64_t limit = cgroup.limit;

    MEMORYSTATUSEX status = machine;
    status.ullTotalPhys = limit;
    // What is left of the limit, with the file cache the kernel would drop
    // first counted as free; never more than the machine itself has free.
    status.ullAvailPhys =
        std::min({saturatingSubtract(saturatingAdd(limit, cgroup.inactiveFile), cgroup.usage),
                  limit, machine.ullAvailPhys});
    status.dwMemoryLoad = memoryLoad(status.ullTotalPhys, status.ullAvailPhys);

    const std::uint64_t machineSwap =
        saturatingSubtract(machine.ullTotalPageFile, machine.ullTotalPhys);
    const std::uint64_t machineSwapFree =
        saturatingSubtract(machine.ullAvailPageFile, machine.ullAvailPhys);
    const std::uint64_t swap = std::min(cgroup.swapLimit, machineSwap);
    status.ullTotalPageFile = std::min(saturatingAdd(limit, swap), machine.ullTotalPageFile);
    // Without the cgroup's own swap count, all the swap in use on the
    // machine may be the cgroup's.
    const std::uint64_t used = cgroup.memoryAndSwapUsage.value_or(
        saturatingAdd(cgroup.usage, saturatingSubtract(machineSwap, machineSwapFree)));
    status.ullAvailPageFile =
        std::min(saturatingSubtract(status.ullTotalPageFile, used), machine.ullAvailPageFile);
    return status;
}

}  // namespace qz::os
