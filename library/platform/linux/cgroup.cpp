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

// How many levels a mount's root (as mountinfo writes it) lies above the
// root of the process's cgroup namespace: "/.." is one, "/../.." two; 0
// for any other root.
std::size_t climbOf(std::string_view root) {
    std::size_t levels = 0;
    while (root.starts_with("/..")) {
        root.remove_prefix(3);
        ++levels;
    }
    return root.empty() ? levels : 0;
}

// The next space-separated field of a mountinfo line.
std::string_view takeField(std::string_view &line) {
    const auto space = line.find(' ');
    const auto field = line.substr(0, space);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    return field;
}

struct StatKey {
    std::string_view key;
    std::optional<std::uint64_t> MemoryStat::*field;
    bool limit;
};

constexpr StatKey kV2Stat[] = {{"inactive_file", &MemoryStat::inactiveFile, false}};
constexpr StatKey kV1Stat[] = {
    {"total_inactive_file", &MemoryStat::inactiveFile, false},
    {"total_swap", &MemoryStat::swap, false},
    {"hierarchical_memory_limit", &MemoryStat::hierarchicalLimit, true},
    {"hierarchical_memsw_limit", &MemoryStat::hierarchicalSwapLimit, true}};

}  // namespace

std::uint64_t limitFrom(std::uint64_t bytes) {
    constexpr std::uint64_t kV1Unlimited = INT64_MAX - (std::uint64_t{1} << 20);
    return bytes >= kV1Unlimited ? kNoLimit : bytes;
}

std::optional<CgroupLine> parseCgroupLine(std::string_view line) {
    // hierarchy-id:controllers:path; the path itself may hold colons.
    const auto first = line.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = line.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto id = line.substr(0, first);
    const auto controllers = line.substr(first + 1, second - first - 1);
    const auto path = line.substr(second + 1);
    if (path.empty() || path.front() != '/') return std::nullopt;
    if (id == "0" && controllers.empty()) return CgroupLine{CgroupVersion::V2, path};
    if (listHas(controllers, "memory")) return CgroupLine{CgroupVersion::V1, path};
    return std::nullopt;
}

CgroupMountSearch::CgroupMountSearch(const CgroupLine &cgroup, std::string_view prefix,
                                     std::span<char> directory)
    : cgroup_(cgroup), prefix_(prefix), out_(directory) {
    // A process outside its namespace's root (moved there from outside)
    // has a path that climbs first: "/../other".
    for (auto &path = cgroup_.path; path == "/.." || path.starts_with("/../"); ++ups_) {
        if (path == "/..")
            path = "/";
        else
            path.remove_prefix(3);
    }
    clean_ = isCleanPath(cgroup_.path);
}

void CgroupMountSearch::addLine(std::string_view line) {
    if (!clean_) return;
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
    if (cgroup_.version == CgroupVersion::V2 ? type != "cgroup2"
                                             : type != "cgroup" || !listHas(superOptions, "memory"))
        return;

    if (holdsZero(mountPoint)) return;
    const auto match = ups_ == 0 ? matchRoot(root, cgroup_.path) : std::nullopt;
    if (match) {
        // shows no more than ours
        if (found_ && direct_ && match->rootLength >= bestRootLength_) return;
        if (!write(mountPoint, cgroup_.path.substr(match->below))) return;
        bestRootLength_ = match->rootLength;
        climb_ = 0;
        direct_ = true;
    } else if (const std::size_t climb = climbOf(root); climb != 0 && climb >= ups_) {
        // Above the namespace's root: only where no mount leads to the path.
        if (found_ && (direct_ || climb - ups_ <= climb_)) return;
        if (!write(mountPoint, {})) return;
        climb_ = climb - ups_;
        direct_ = false;
    } else {
        return;
    }
    found_ = true;
}

bool CgroupMountSearch::write(std::string_view mountPoint, std::string_view below) {
    // Checked before a byte is written, so a refused mount leaves the one we
    // have: the unescaped mount point is never longer than the escaped one.
    if (prefix_.size() + mountPoint.size() + below.size() + 1 > out_.size()) return false;
    char *directory = out_.data();
    if (!prefix_.empty()) std::memcpy(directory, prefix_.data(), prefix_.size());
    std::size_t length = prefix_.size();
    for (auto rest = mountPoint; !rest.empty();) directory[length++] = takeUnescaped(rest);
    if (length > prefix_.size() && directory[length - 1] == '/') --length;  // "/" itself
    top_ = length;
    if (!below.empty()) std::memcpy(directory + length, below.data(), below.size());
    length += below.size();
    if (length == 0) directory[length++] = '/';
    length_ = length;
    return true;
}

std::optional<std::size_t> parentLevel(std::string_view level, std::size_t top) {
    if (level.size() <= top) return std::nullopt;
    std::size_t end = level.size();
    while (end > top && level[end - 1] != '/') --end;
    if (end > top) --end;  // the slash
    return end;
}

std::optional<std::uint64_t> parseCgroupBytes(std::string_view text) {
    const auto value = takeDecimal(text);
    if (!value || text != "\n") return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parseCgroupLimit(std::string_view text) {
    if (text == "max\n") return kNoLimit;
    const auto value = parseCgroupBytes(text);
    if (!value) return std::nullopt;
    return limitFrom(*value);
}

void addMemoryStatLine(MemoryStat &stat, std::string_view line, CgroupVersion version) {
    const std::span<const StatKey> keys =
        version == CgroupVersion::V2 ? std::span<const StatKey>(kV2Stat) : kV1Stat;
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return;
    const auto key = line.substr(0, space);
    for (const auto &wanted : keys) {
        if (key != wanted.key) continue;
        auto rest = line.substr(space + 1);
        const auto value = takeDecimal(rest);
        if (!value || !rest.empty()) {
            stat.garbled = true;
            return;
        }
        stat.*wanted.field = wanted.limit ? limitFrom(*value) : *value;
    }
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
