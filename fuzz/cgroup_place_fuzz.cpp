// /proc/self/cgroup and /proc/self/mountinfo text of any shape: the input is
// read as each in turn, beside a well-formed partner. A place found always
// lies inside the mount that shows it, level by level.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cgroup.h"

namespace {

constexpr std::string_view kCgroups[] = {"0::/\n", "0::/user.slice/session-3.scope\n",
                                         "4:memory:/session/4add\n0::/\n"};
constexpr std::string_view kMountinfo =
    "30 23 0:26 / /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";

void check(std::string_view cgroup, std::string_view mountinfo, std::string_view prefix) {
    using namespace qz::os;
    CgroupMountSearch search(parseProcCgroup(cgroup), prefix);
    // In two pieces, as the reader hands it over a buffer at a time.
    const auto cut = mountinfo.find('\n', mountinfo.size() / 2);
    if (cut == std::string_view::npos) {
        search.addLines(mountinfo);
    } else {
        search.addLines(mountinfo.substr(0, cut + 1));
        search.addLines(mountinfo.substr(cut + 1));
    }
    const CgroupPlace *place = search.place();
    if (!place) return;
    if (place->levels == 0 || place->levels > kMaxCgroupLevels ||
        place->length > kMaxCgroupDirectory || place->levelEnds[0] != place->length)
        std::abort();
    for (std::size_t i = 1; i < place->levels; ++i)
        if (place->levelEnds[i] >= place->levelEnds[i - 1]) std::abort();
    const auto path = place->path();
    const auto below = path.substr(place->levelEnds[place->levels - 1]);
    if (!path.starts_with(prefix) || path.find('\0') != std::string_view::npos ||
        below.find("/../") != std::string_view::npos || below.ends_with("/.."))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (const auto cgroup : kCgroups) check(cgroup, text, "/fixture");
    check(text, kMountinfo, "");
    return 0;
}
