// /proc/self/cgroup and /proc/self/mountinfo text of any shape: the input is
// read as each in turn, beside a well-formed partner. A place found always
// lies inside the mount that shows it, level by level; one found through a
// cgroup namespace leaves a path to look for that climbs nowhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cgroup.h"
#include "text.h"

namespace {

constexpr std::string_view kCgroups[] = {"0::/", "0::/user.slice/session-3.scope",
                                         "4:memory:/session/4add"};
constexpr std::string_view kMountinfo =
    "30 23 0:26 / /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "37 23 0:26 /../.. /outer rw,relatime - cgroup2 cgroup2 rw\n";

void check(std::string_view cgroupLine, std::string_view mountinfo, std::string_view prefix) {
    using namespace qz::os;
    const auto cgroup = parseCgroupLine(cgroupLine);
    if (!cgroup) return;
    char out[8192];
    CgroupMountSearch search(*cgroup, prefix, out);
    while (const auto line = nextLine(mountinfo)) search.addLine(*line);
    if (!search.found()) return;
    const auto path = search.directory();
    const auto below = path.substr(search.top());
    if (search.top() > path.size() || !path.starts_with(prefix) ||
        path.find('\0') != std::string_view::npos || below.find("/../") != std::string_view::npos ||
        below.ends_with("/.."))
        std::abort();
    // Through a namespace: the path still to look for below the mount
    // point climbs nowhere.
    if (search.throughNamespace()) {
        const auto rest = search.cgroupPath();
        if (search.top() != path.size() || !rest.starts_with('/') ||
            rest.find("/../") != std::string_view::npos || rest.ends_with("/.."))
            std::abort();
    }
    std::size_t levels = 0;
    for (std::optional<std::size_t> length = path.size(); length;
         length = parentLevel(path.substr(0, *length), search.top())) {
        if (*length < search.top() || *length > path.size() || ++levels > path.size() + 1)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    for (const auto cgroup : kCgroups) check(cgroup, text, "/fixture");
    while (const auto line = qz::os::nextLine(text)) check(*line, kMountinfo, "");
    return 0;
}
