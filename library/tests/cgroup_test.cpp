// The memory cgroup: the text of /proc/self/cgroup, mountinfo and the
// control files; small cgroup trees read through a fixture root; and the
// status a process inside a limit is given.
#include "cgroup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kernel_text.h"
#include "memory_cgroup.h"
#include "memory_status.h"
#include "text.h"

using namespace qz::os;

namespace {

constexpr std::uint64_t KiB = 1024, MiB = KiB * KiB, GiB = MiB * KiB;

TEST(ProcCgroup, TheLinesThatPlaceTheProcessInAMemoryHierarchy) {
    using V = CgroupVersion;
    const struct {
        std::string line;
        std::optional<V> version;
        std::string path;
    } cases[] = {
        {"0::/user.slice/user-1000.slice/session-3.scope", V::V2,
         "/user.slice/user-1000.slice/session-3.scope"},
        {"0::/", V::V2, "/"},                       // inside a cgroup namespace
        {"7:cpu,memory,pids:/a:b", V::V1, "/a:b"},  // co-mounted; a colon in the path
        {"4:memory:/session/4add04445c03", V::V1, "/session/4add04445c03"},
        {"1:name=systemd:/x", {}, ""},
        {"2:memoryless:/y", {}, ""},  // "memory" only as a whole name
        {"4:memory:relative", {}, ""},
        {"0::", {}, ""},
        {"3:cpu:/", {}, ""},
        {"no colons", {}, ""},
        {":", {}, ""},
        {"::", {}, ""},
        {"", {}, ""},
    };
    for (const auto &c : cases) {
        const auto found = parseCgroupLine(c.line);
        ASSERT_EQ(found.has_value(), c.version.has_value()) << c.line;
        if (!found) continue;
        EXPECT_EQ(found->version, *c.version) << c.line;
        EXPECT_EQ(found->path, c.path) << c.line;
    }
}

struct Place {
    CgroupVersion version;
    std::vector<std::string> levels;  // the cgroup's own directory first
};

// The place of the process with this /proc/self/cgroup, as the library
// takes it: the first v1 memory line, or else the first v2 line.
std::optional<CgroupLine> placeIn(std::string_view cgroup) {
    std::optional<CgroupLine> place;
    while (const auto line = nextLine(cgroup)) {
        const auto found = parseCgroupLine(*line);
        if (found && (!place ||
                      (found->version == CgroupVersion::V1 && place->version == CgroupVersion::V2)))
            place = found;
    }
    return place;
}

std::vector<std::string> levelsOf(std::string_view directory, std::size_t top) {
    std::vector<std::string> levels;
    for (std::optional<std::size_t> length = directory.size(); length;
         length = parentLevel(directory.substr(0, *length), top))
        levels.emplace_back(directory.substr(0, *length));
    return levels;
}

std::optional<Place> placeOf(std::string_view cgroup, std::string_view mountinfo,
                             std::string_view prefix = "") {
    const auto place = placeIn(cgroup);
    if (!place) return std::nullopt;
    char directory[8192];
    CgroupMountSearch finder(*place, prefix, directory);
    while (const auto line = nextLine(mountinfo)) finder.addLine(*line);
    if (!finder.found()) return std::nullopt;
    return Place{place->version, levelsOf(finder.directory(), finder.top())};
}

constexpr const char *kV2Mount =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

TEST(CgroupMounts, TheMountThatShowsTheCgroup) {
    using V = CgroupVersion;
    const struct {
        const char *what;
        std::string cgroup, mountinfo;
        std::optional<Place> expected;
    } cases[] = {
        {"v2, every level up to the mount", "0::/user.slice/session-3.scope\n", kV2Mount,
         Place{V::V2,
               {"/sys/fs/cgroup/user.slice/session-3.scope", "/sys/fs/cgroup/user.slice",
                "/sys/fs/cgroup"}}},
        {"hybrid: memory is in v1", fixture("cgroup/cgroup.hybrid-6.18"),
         fixture("cgroup/mountinfo.hybrid-6.18"),
         Place{V::V1,
               {"/sys/fs/cgroup/memory/session/4add04445c03", "/sys/fs/cgroup/memory/session",
                "/sys/fs/cgroup/memory"}}},
        {"v2 beside a v1 hierarchy without memory", "1:name=systemd:/x\n0::/app\n",
         "40 32 0:38 / /sys/fs/cgroup/systemd rw - cgroup cgroup rw,name=systemd\n" +
             std::string(kV2Mount),
         Place{V::V2, {"/sys/fs/cgroup/app", "/sys/fs/cgroup"}}},
        {"cgroup namespace: the process at its root", "0::/\n",
         fixture("cgroup/mountinfo.v2-container"), Place{V::V2, {"/sys/fs/cgroup"}}},
        {"the mount starts at the container's cgroup", "4:memory:/docker/5e1\n",
         "36 32 0:33 /docker/5e1 /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         Place{V::V1, {"/sys/fs/cgroup/memory"}}},
        {"the mount starts above it", "4:memory:/docker/5e1/worker\n",
         "36 32 0:33 /docker /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         Place{V::V1,
               {"/sys/fs/cgroup/memory/5e1/worker", "/sys/fs/cgroup/memory/5e1",
                "/sys/fs/cgroup/memory"}}},
        {"of two mounts, the one that shows more levels", "0::/a/b\n",
         "50 1 0:26 /a /srv/a rw - cgroup2 cgroup2 rw\n51 1 0:26 / /srv/all rw - cgroup2 "
         "cgroup2 rw\n52 1 0:26 /a/b /srv/b rw - cgroup2 cgroup2 rw\n",
         Place{V::V2, {"/srv/all/a/b", "/srv/all/a", "/srv/all"}}},
        {"mounted anywhere, with a space in its name", "0::/app\n",
         "60 1 0:26 / /run/my\\040cgroups rw shared:9 master:2 - cgroup2 none rw\n",
         Place{V::V2, {"/run/my cgroups/app", "/run/my cgroups"}}},
        {"mounted at /", "0::/app\n", "60 1 0:26 / / rw - cgroup2 none rw\n",
         Place{V::V2, {"/app", ""}}},
        {"garbage around the mount", "0::/app\n",
         "garbage\n\n1 2 3\n61 1 0:26 / /cg rw cgroup2 no-separator\n" + std::string(kV2Mount),
         Place{V::V2, {"/sys/fs/cgroup/app", "/sys/fs/cgroup"}}},
        {"the mount's root leads elsewhere",
         "4:memory:/docker/5e1\n",
         "36 32 0:33 /docker/other /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         {}},
        {"the mount's root is a longer name",
         "4:memory:/docker/5e1\n",
         "36 32 0:33 /docker/5 /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         {}},
        {"v1 memory line, no v1 memory mount",
         "4:memory:/a\n0::/a\n",
         "36 32 0:33 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n" + std::string(kV2Mount),
         {}},
        {"a path that climbs out of the namespace", "0::/../../other\n", kV2Mount, {}},
        {"a zero byte in the path", std::string("0::/app\0/x\n", 11), kV2Mount, {}},
        {"a cgroup2 line only in the options",
         "0::/app\n",
         "61 1 0:26 / /cg rw - tmpfs cgroup2 rw\n",
         {}},
        {"an escape that makes a zero byte",
         "0::/app\n",
         "60 1 0:26 / /run/a\\000b rw - cgroup2 none rw\n",
         {}},
        {"nothing mounted", "0::/app\n", "", {}},
    };
    for (const auto &c : cases) {
        const auto found = placeOf(c.cgroup, c.mountinfo);
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
        if (!found) continue;
        EXPECT_EQ(found->version, c.expected->version) << c.what;
        EXPECT_EQ(found->levels, c.expected->levels) << c.what;
    }
}

// Inside a cgroup namespace, a mount made outside it has its root above the
// namespace's: the mount shows the cgroup some levels of unknown names
// below its mount point, which the search says for the caller to look for.
TEST(CgroupMounts, AMountAboveTheNamespacesRoot) {
    const struct {
        const char *what;
        std::string cgroup, mountinfo;
        bool found, throughNamespace;
        std::string directory;
        std::size_t levelsAbove;
        std::string path;
    } cases[] = {
        {"v2, the process at the namespace's root, two levels below the mount's", "0::/\n",
         "30 23 0:26 /../.. /sys/fs/cgroup rw - cgroup2 cgroup2 rw,nsdelegate\n", true, true,
         "/sys/fs/cgroup", 2, "/"},
        {"v2, a level below the namespace's root", "0::/app\n",
         "30 23 0:26 /.. /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", true, true, "/sys/fs/cgroup", 1,
         "/app"},
        {"v1 memory", "4:memory:/\n1:cpu:/\n",
         "32 31 0:29 /.. /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
         "35 31 0:32 /.. /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n",
         true, true, "/sys/fs/cgroup/memory", 1, "/"},
        {"moved out of the namespace's root to a cgroup beside it", "0::/../other\n",
         "30 23 0:26 /../.. /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", true, true, "/sys/fs/cgroup",
         1, "/other"},
        {"beside the namespace's root, the mount's root just above it", "0::/../other/x\n",
         "30 23 0:26 /.. /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", true, true, "/sys/fs/cgroup", 0,
         "/other/x"},
        {"of two such mounts, the one that climbs more", "0::/\n",
         "30 23 0:26 /.. /a rw - cgroup2 cgroup2 rw\n31 23 0:26 /../../.. /b rw - cgroup2 "
         "cgroup2 rw\n32 23 0:26 /../.. /c rw - cgroup2 cgroup2 rw\n",
         true, true, "/b", 3, "/"},
        {"a mount that leads to the path wins over one above the namespace", "0::/app\n",
         "30 23 0:26 /.. /a rw - cgroup2 cgroup2 rw\n31 23 0:26 / /b rw - cgroup2 cgroup2 rw\n"
         "32 23 0:26 /../.. /c rw - cgroup2 cgroup2 rw\n",
         true, false, "/b/app", 0, "/app"},
        {"the path climbs higher than the mount's root", "0::/../../x\n",
         "30 23 0:26 /.. /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", false, false, "", 0, ""},
        {"the mount's root is beside the namespace's, not above", "0::/\n",
         "30 23 0:26 /../sibling /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", false, false, "", 0,
         ""},
        {"a root of dots that is no climb", "0::/\n",
         "30 23 0:26 /... /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", false, false, "", 0, ""},
    };
    for (const auto &c : cases) {
        const auto place = placeIn(c.cgroup);
        ASSERT_TRUE(place) << c.what;
        char directory[8192];
        CgroupMountSearch finder(*place, "", directory);
        for (std::string_view text = c.mountinfo; const auto line = nextLine(text);)
            finder.addLine(*line);
        ASSERT_EQ(finder.found(), c.found) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(finder.throughNamespace(), c.throughNamespace) << c.what;
        EXPECT_EQ(finder.directory(), c.directory) << c.what;
        if (!c.throughNamespace) continue;
        EXPECT_EQ(finder.top(), c.directory.size()) << c.what;
        EXPECT_EQ(finder.levelsAbove(), c.levelsAbove) << c.what;
        EXPECT_EQ(finder.cgroupPath(), c.path) << c.what;
    }
}

TEST(CgroupMounts, UnderAFixtureRoot) {
    const auto found = placeOf(fixture("cgroup/cgroup.hybrid-6.18"),
                               fixture("cgroup/mountinfo.hybrid-6.18"), "/tmp/t");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->levels.front(), "/tmp/t/sys/fs/cgroup/memory/session/4add04445c03");
    EXPECT_EQ(found->levels.back(), "/tmp/t/sys/fs/cgroup/memory");
}

TEST(CgroupMounts, AnyDepthThatFits) {
    std::string deep = "0::";
    for (int i = 0; i < 1000; ++i) deep += "/d";
    const auto found = placeOf(deep + "\n", kV2Mount);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->levels.size(), 1001u);
    EXPECT_EQ(found->levels.back(), "/sys/fs/cgroup");
    // A directory longer than the caller's buffer is not written at all.
    EXPECT_FALSE(placeOf("0::/" + std::string(8192, 'n') + "\n", kV2Mount));
}

TEST(CgroupFiles, LimitsAndUsage) {
    const struct {
        std::string text;
        std::optional<std::uint64_t> limit, bytes;
    } cases[] = {
        {"268435456\n", 268435456, 268435456},
        {"0\n", 0, 0},
        {"max\n", kNoLimit, {}},
        {"9223372036854771712\n", kNoLimit, 9223372036854771712u},  // v1 unlimited, 4 KiB pages
        {"9223372036854710272\n", kNoLimit, 9223372036854710272u},  // 64 KiB pages
        {"18446744073709551615\n", kNoLimit, UINT64_MAX},
        {"18446744073709551616\n", {}, {}},
        {"268435456", {}, {}},  // cut off
        {"max", {}, {}},
        {"", {}, {}},
        {"\n", {}, {}},
        {"-1\n", {}, {}},
        {" 5\n", {}, {}},
        {"12 bytes\n", {}, {}},
        {"5\n6\n", {}, {}},
        {"MAX\n", {}, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parseCgroupLimit(c.text), c.limit) << c.text;
        EXPECT_EQ(parseCgroupBytes(c.text), c.bytes) << c.text;
    }
}

// memory.stat as the library takes it, a line at a time.
std::optional<MemoryStat> parseMemoryStat(std::string_view text, CgroupVersion version) {
    MemoryStat stat;
    while (const auto line = nextLine(text)) addMemoryStatLine(stat, *line, version);
    if (!stat.complete()) return std::nullopt;
    return stat;
}

TEST(CgroupFiles, MemoryStat) {
    const auto v1 = parseMemoryStat(fixture("cgroup/memory.stat.v1-6.18"), CgroupVersion::V1);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->inactiveFile, 21057536u);  // total_inactive_file
    EXPECT_EQ(v1->hierarchicalLimit, 268435456u);
    EXPECT_EQ(v1->hierarchicalSwapLimit, kNoLimit);  // v1's unlimited
    EXPECT_EQ(v1->swap, 0u);                         // total_swap

    const auto v2 = parseMemoryStat(fixture("cgroup/memory.stat.v2"), CgroupVersion::V2);
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->inactiveFile, 20373504u);
    EXPECT_FALSE(v2->hierarchicalLimit);

    const struct {
        std::string text;
        CgroupVersion version;
    } broken[] = {
        {"", CgroupVersion::V2},
        {"inactive_file 20373504", CgroupVersion::V2},  // cut off
        {"inactive_file\n", CgroupVersion::V2},
        {"inactive_file many\n", CgroupVersion::V2},
        {"inactive_file 5 6\n", CgroupVersion::V2},
        {"inactive_file -5\n", CgroupVersion::V2},
        {"inactive_file 99999999999999999999\n", CgroupVersion::V2},
        {"active_file 5\n", CgroupVersion::V2},
        {"inactive_file 5\n", CgroupVersion::V1},  // v1 takes the hierarchy's total
        {"total_inactive_file 5\nhierarchical_memory_limit x\n", CgroupVersion::V1},
        {"total_inactive_file 5\ntotal_swap -4096\n", CgroupVersion::V1},
        {"total_inactive_file 5\nhierarchical_memsw_limit 1e9\n", CgroupVersion::V1},
        {"inactive_file 5\ninactive_file -5\n", CgroupVersion::V2},  // garbled once is enough
    };
    for (const auto &c : broken) EXPECT_FALSE(parseMemoryStat(c.text, c.version)) << c.text;
    // Lines the status does not rely on may say anything.
    EXPECT_EQ(parseMemoryStat("anon x\ninactive_file 7\nnoise\n", CgroupVersion::V2)->inactiveFile,
              7u);
    const auto v1Swap = parseMemoryStat(
        "total_inactive_file 5\ntotal_swap 4096\nhierarchical_memsw_limit 18446744073709551615\n",
        CgroupVersion::V1);
    ASSERT_TRUE(v1Swap);
    EXPECT_EQ(v1Swap->swap, 4096u);
    EXPECT_EQ(v1Swap->hierarchicalSwapLimit, kNoLimit);
}

// The machine as meminfo gives it: 24 GiB, 20 GiB of it available, 8 GiB of
// swap with 6 GiB free.
MEMORYSTATUSEX machine() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    status.dwMemoryLoad = 17;
    status.ullTotalPhys = 24 * GiB;
    status.ullAvailPhys = 20 * GiB;
    status.ullTotalPageFile = 32 * GiB;
    status.ullAvailPageFile = 26 * GiB;
    status.ullTotalVirtual = 128 * GiB;
    status.ullAvailVirtual = 127 * GiB;
    return status;
}

void expectSame(const MEMORYSTATUSEX &a, const MEMORYSTATUSEX &b, const char *what) {
    EXPECT_EQ(a.dwLength, b.dwLength) << what;
    EXPECT_EQ(a.dwMemoryLoad, b.dwMemoryLoad) << what;
    EXPECT_EQ(a.ullTotalPhys, b.ullTotalPhys) << what;
    EXPECT_EQ(a.ullAvailPhys, b.ullAvailPhys) << what;
    EXPECT_EQ(a.ullTotalPageFile, b.ullTotalPageFile) << what;
    EXPECT_EQ(a.ullAvailPageFile, b.ullAvailPageFile) << what;
    EXPECT_EQ(a.ullTotalVirtual, b.ullTotalVirtual) << what;
    EXPECT_EQ(a.ullAvailVirtual, b.ullAvailVirtual) << what;
}

TEST(LimitedStatus, NoLimitBelowTheMachineLeavesItsFigures) {
    const MEMORYSTATUSEX m = machine();
    for (const std::uint64_t limit : {kNoLimit, 24 * GiB, 24 * GiB + 1, 64 * GiB}) {
        CgroupMemory cgroup;
        cgroup.limit = limit;
        cgroup.usage = 100 * MiB;
        cgroup.swapLimit = 0;
        expectSame(limitedMemoryStatus(m, cgroup), m, std::to_string(limit).c_str());
    }
}

TEST(LimitedStatus, FiguresInsideALimit) {
    struct Expected {
        DWORD load;
        std::uint64_t totalPhys, availPhys, totalPageFile, availPageFile;
    };
    const struct {
        const char *what;
        CgroupMemory cgroup;
        MEMORYSTATUSEX machine;
        Expected expected;
    } cases[] = {
        {"file cache counts as free",
         {256 * MiB, 100 * MiB, 20 * MiB, kNoLimit, 100 * MiB},
         machine(),
         {31, 256 * MiB, 176 * MiB, 8 * GiB + 256 * MiB, 8 * GiB + 156 * MiB}},
        {"swap limited by the cgroup",
         {256 * MiB, 100 * MiB, 0, 1 * GiB, 150 * MiB},
         machine(),
         {39, 256 * MiB, 156 * MiB, 1 * GiB + 256 * MiB, 1 * GiB + 106 * MiB}},
        {"its swap use unknown: all the machine's",
         {256 * MiB, 100 * MiB, 0, kNoLimit, {}},
         machine(),
         {39, 256 * MiB, 156 * MiB, 8 * GiB + 256 * MiB, 6 * GiB + 156 * MiB}},
        {"usage past the limit",
         {256 * MiB, 300 * MiB, 10 * MiB, 0, 300 * MiB},
         machine(),
         {100, 256 * MiB, 0, 256 * MiB, 0}},
        {"cache larger than usage",
         {256 * MiB, 200 * MiB, 300 * MiB, 0, 200 * MiB},
         machine(),
         {0, 256 * MiB, 256 * MiB, 256 * MiB, 56 * MiB}},
        {"a limit of nothing", {0, 0, 0, 0, 0}, machine(), {100, 0, 0, 0, 0}},
        {"absurd figures saturate",
         {256 * MiB, UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX},
         machine(),
         {100, 256 * MiB, 0, 8 * GiB + 256 * MiB, 0}},
    };
    for (const auto &c : cases) {
        const MEMORYSTATUSEX status = limitedMemoryStatus(c.machine, c.cgroup);
        EXPECT_EQ(status.dwMemoryLoad, c.expected.load) << c.what;
        EXPECT_EQ(status.ullTotalPhys, c.expected.totalPhys) << c.what;
        EXPECT_EQ(status.ullAvailPhys, c.expected.availPhys) << c.what;
        EXPECT_EQ(status.ullTotalPageFile, c.expected.totalPageFile) << c.what;
        EXPECT_EQ(status.ullAvailPageFile, c.expected.availPageFile) << c.what;
        EXPECT_EQ(status.ullTotalVirtual, c.machine.ullTotalVirtual) << c.what;
        EXPECT_EQ(status.ullAvailVirtual, c.machine.ullAvailVirtual) << c.what;
    }
}

TEST(LimitedStatus, NeverMoreThanTheMachineHas) {
    MEMORYSTATUSEX m = machine();
    m.ullAvailPhys = 50 * MiB;
    m.ullTotalPageFile = m.ullTotalPhys;  // no swap
    m.ullAvailPageFile = 50 * MiB;
    const MEMORYSTATUSEX status =
        limitedMemoryStatus(m, {1 * GiB, 10 * MiB, 0, kNoLimit, 10 * MiB});
    EXPECT_EQ(status.ullTotalPhys, 1 * GiB);
    EXPECT_EQ(status.ullAvailPhys, 50 * MiB);
    EXPECT_EQ(status.dwMemoryLoad, 95u);  // 974 of 1024 MiB
    EXPECT_EQ(status.ullTotalPageFile, 1 * GiB);
    EXPECT_EQ(status.ullAvailPageFile, 50 * MiB);
}

// A cgroup tree under a fresh directory: files by their path below it,
// made a directory at a time, since a path may be longer than the kernel
// takes whole.
class Tree {
  public:
    using Files = std::map<std::string, std::string>;
    explicit Tree(const Files &files) {
        char name[] = "/tmp/qz-cgroup-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
        root_ = name;
        for (const auto &[path, content] : files) put(path, content);
    }
    ~Tree() { std::system(("rm -rf " + root_).c_str()); }
    std::string root() const { return root_; }

  private:
    void put(std::string_view path, const std::string &content) const {
        int directory = open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/')) {
            const std::string step(path.substr(0, slash));
            mkdirat(directory, step.c_str(), 0755);
            const int next = openat(directory, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            close(directory);
            directory = next;
            path.remove_prefix(slash + 1);
        }
        if (content.starts_with("->")) {  // a link to the rest, which need not exist
            const bool linked =
                symlinkat(content.c_str() + 2, directory, std::string(path).c_str()) == 0;
            close(directory);
            if (!linked) throw std::runtime_error("cannot link " + std::string(path));
            return;
        }
        const int fd = openat(directory, std::string(path).c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        close(directory);
        if (fd < 0 || write(fd, content.data(), content.size()) != ssize_t(content.size()))
            throw std::runtime_error("cannot write " + std::string(path));
        close(fd);
    }

    std::string root_;
};

using Found = LimitingLevel::Found;

// What the library makes of a tree: whether a limit holds, and the figures
// read where it is set.
struct Outcome {
    Found found;
    std::optional<CgroupMemory> figures;
};
Outcome outcomeOf(const Tree::Files &files, bool machineHasSwap) {
    const Tree tree(files);
    const auto level = std::make_unique<LimitingLevel>();
    findLimitingLevel(tree.root(), *level, getpid());
    Outcome outcome{level->found, {}};
    if (level->found == Found::Limit) outcome.figures = readLimitingLevel(*level, machineHasSwap);
    return outcome;
}

// A systemd machine on cgroup v2: the smallest limit (1 GiB) and the swap
// limit (512 MiB) are on the user's slice, a level above the process's
// session, and the slice counts 600 MiB in use, the session's 300 MiB among them.
const Tree::Files kV2Host = {
    {"proc/self/cgroup", "0::/user.slice/user-1000.slice/session-3.scope\n"},
    {"proc/self/mountinfo", "22 1 0:21 / /proc rw - proc proc rw\n" + std::string(kV2Mount)},
    {"sys/fs/cgroup/cgroup.procs", "1\n"},  // the top has no memory.max
    {"sys/fs/cgroup/user.slice/memory.max", "max\n"},
    {"sys/fs/cgroup/user.slice/user-1000.slice/memory.max", "1073741824\n"},
    {"sys/fs/cgroup/user.slice/user-1000.slice/memory.swap.max", "536870912\n"},
    {"sys/fs/cgroup/user.slice/user-1000.slice/memory.current", "629145600\n"},
    {"sys/fs/cgroup/user.slice/user-1000.slice/memory.swap.current", "2097152\n"},
    {"sys/fs/cgroup/user.slice/user-1000.slice/memory.stat", fixture("cgroup/memory.stat.v2")},
    {"sys/fs/cgroup/user.slice/user-1000.slice/session-3.scope/memory.max", "2147483648\n"},
    {"sys/fs/cgroup/user.slice/user-1000.slice/session-3.scope/memory.swap.max", "max\n"},
    {"sys/fs/cgroup/user.slice/user-1000.slice/session-3.scope/memory.current", "314572800\n"},
    {"sys/fs/cgroup/user.slice/user-1000.slice/session-3.scope/memory.swap.current", "1048576\n"},
    {"sys/fs/cgroup/user.slice/user-1000.slice/session-3.scope/memory.stat",
     "inactive_file 1048576\n"},
};

std::string replaced(std::string text, const std::string &from, const std::string &to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// This machine's layout: memory in a v1 hierarchy, the process two levels
// down, limited to 256 MiB; an empty v2 hierarchy beside it.
const Tree::Files kV1Hybrid = {
    {"proc/self/cgroup", fixture("cgroup/cgroup.hybrid-6.18")},
    {"proc/self/mountinfo", fixture("cgroup/mountinfo.hybrid-6.18")},
    {"sys/fs/cgroup/memory/cgroup.sane_behavior", "0\n"},
    {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
    {"sys/fs/cgroup/memory/session/memory.limit_in_bytes", "9223372036854771712\n"},
    {"sys/fs/cgroup/memory/session/memory.stat",
     replaced(fixture("cgroup/memory.stat.v1-6.18"), "hierarchical_memory_limit 268435456",
              "hierarchical_memory_limit 9223372036854771712")},
    {"sys/fs/cgroup/memory/session/4add04445c03/memory.limit_in_bytes", "268435456\n"},
    {"sys/fs/cgroup/memory/session/4add04445c03/memory.usage_in_bytes", "22573056\n"},
    {"sys/fs/cgroup/memory/session/4add04445c03/memory.memsw.limit_in_bytes",
     "9223372036854771712\n"},
    {"sys/fs/cgroup/memory/session/4add04445c03/memory.memsw.usage_in_bytes", "23621632\n"},
    {"sys/fs/cgroup/memory/session/4add04445c03/memory.stat",
     fixture("cgroup/memory.stat.v1-6.18")},
    {"sys/fs/cgroup/unified/cgroup.procs", "1\n"},
};

// A container in its own cgroup namespace, limited at its top.
const Tree::Files kNamespace = {
    {"proc/self/cgroup", "0::/\n"},
    {"proc/self/mountinfo", fixture("cgroup/mountinfo.v2-container")},
    {"sys/fs/cgroup/memory.max", "536870912\n"},
    {"sys/fs/cgroup/memory.current", "52428800\n"},
    {"sys/fs/cgroup/memory.stat", fixture("cgroup/memory.stat.v2")},
};

Tree::Files with(Tree::Files files, const Tree::Files &changes,
                 const std::vector<std::string> &removed = {}) {
    for (const auto &[path, content] : changes) files[path] = content;
    for (const auto &path : removed) files.erase(path);
    return files;
}

// An overlay mount whose options run to many kilobytes, as containers' do.
const std::string kLongMount =
    "1094 1023 0:63 / / rw - overlay overlay rw,lowerdir=" + std::string(10000, 'l') + "\n";
// The captured v1 memory.stat with one line changed.
std::string v1Stat(const std::string &from, const std::string &to) {
    return replaced(fixture("cgroup/memory.stat.v1-6.18"), from, to);
}

const std::string kSlice = "sys/fs/cgroup/user.slice/user-1000.slice/";
const std::string kScope = kSlice + "session-3.scope/";
const std::string kV1Own = "sys/fs/cgroup/memory/session/4add04445c03/";

// A process in a cgroup namespace of its own (unshare -C) that sees only
// the mount made outside it: its path is "/", the mount's root two levels
// above; its cgroup is the one of pods/a and pods/b that lists it.
Tree::Files hiddenNamespace() {
    const std::string pid = std::to_string(getpid());
    const std::string a = "sys/fs/cgroup/pods/a/", b = "sys/fs/cgroup/pods/b/";
    return {
        {"proc/self/cgroup", "0::/\n"},
        {"proc/self/mountinfo",
         "30 23 0:26 /../.. /sys/fs/cgroup rw - cgroup2 cgroup2 rw,nsdelegate\n"},
        {"sys/fs/cgroup/cgroup.procs", "1\n"},
        {"sys/fs/cgroup/pods/memory.max", "max\n"},
        {"sys/fs/cgroup/pods/memory.swap.max", "67108864\n"},
        {"sys/fs/cgroup/pods/cgroup.procs", ""},
        {a + "cgroup.procs", "1\n2\n"},
        {a + "memory.max", "1048576\n"},  // a smaller limit, on someone else's cgroup
        {b + "cgroup.procs", "7\n" + pid + "\n99\n"},
        {b + "memory.max", "268435456\n"},
        {b + "memory.current", "10485760\n"},
        {b + "memory.swap.current", "1048576\n"},
        {b + "memory.stat", "inactive_file 4096\n"},
    };
}
const Tree::Files kHiddenNamespace = hiddenNamespace();

// A tree nested depth levels below a v2 mount, limited to 256 MiB at its
// second level, and the process's /proc/self/cgroup after lines of
// controllers enough to pass 4 KiB.
Tree::Files deepTree(int depth) {
    std::string path, cgroup;
    for (int i = 0; i < 40; ++i)
        cgroup += std::to_string(i + 1) + ":name=h" + std::to_string(i) + ":/" +
                  std::string(100, 'p') + "\n";
    Tree::Files files = {{"proc/self/mountinfo", kV2Mount}};
    for (int i = 0; i < depth; ++i) {
        path += "/l" + std::to_string(i);
        files["sys/fs/cgroup" + path + "/memory.max"] = i == 1 ? "268435456\n" : "max\n";
    }
    files["sys/fs/cgroup/l0/l1/memory.current"] = "1048576\n";
    files["sys/fs/cgroup/l0/l1/memory.stat"] = "inactive_file 4096\n";
    files["proc/self/cgroup"] = cgroup + "0::" + path + "\n";
    return files;
}

// A cgroup 18 levels of long names below a long mount point, limited to
// 256 MiB where it is: its directory is longer than a path the kernel
// opens whole.
Tree::Files longTree() {
    const std::string mountPoint =
        "srv/" + std::string(250, 'm') + "/" + std::string(250, 'o') + "/" + std::string(250, 'u');
    std::string path;
    for (int i = 0; i < 18; ++i) path += "/" + std::to_string(i) + std::string(200, 'n');
    Tree::Files files = {
        {"proc/self/cgroup", "0::" + path + "\n"},
        {"proc/self/mountinfo", "30 23 0:26 / /" + mountPoint + " rw - cgroup2 cgroup2 rw\n"},
    };
    const std::string own = mountPoint + path + "/";
    files[own + "memory.max"] = "268435456\n";
    files[own + "memory.current"] = "1048576\n";
    files[own + "memory.stat"] = "inactive_file 4096\n";
    return files;
}

TEST(CgroupTree, FiguresOfEachLayout) {
    const struct {
        const char *what;
        Tree::Files files;
        bool swap;
        Found found;
        std::optional<CgroupMemory> expected;  // where the limit holds
    } cases[] = {
        {"v2: the smallest limit is above the process's own", kV2Host, true, Found::Limit,
         CgroupMemory{1 * GiB, 600 * MiB, 20373504, 512 * MiB, 602 * MiB}},
        {"v2 on a machine without swap: no swap file read",
         with(kV2Host, {},
              {kSlice + "memory.swap.current", kSlice + "memory.swap.max",
               kScope + "memory.swap.current", kScope + "memory.swap.max"}),
         false, Found::Limit, CgroupMemory{1 * GiB, 600 * MiB, 20373504, 0, 600 * MiB}},
        {"v2: the cgroup's swap use not shown", with(kV2Host, {}, {kSlice + "memory.swap.current"}),
         true, Found::Limit, CgroupMemory{1 * GiB, 600 * MiB, 20373504, 512 * MiB, {}}},
        {"v2: a child cgroup without the memory controller counts at its parent",
         with(kV2Host,
              {{"proc/self/cgroup", "0::/user.slice/user-1000.slice/session-3.scope/inner\n"},
               {kScope + "inner/cgroup.procs", "1\n"}}),
         true, Found::Limit, CgroupMemory{1 * GiB, 600 * MiB, 20373504, 512 * MiB, 602 * MiB}},
        {"v2 beside mount lines longer than the reader's buffer",
         with(kV2Host, {{"proc/self/mountinfo", kLongMount + kV2Mount + kLongMount}}), true,
         Found::Limit, CgroupMemory{1 * GiB, 600 * MiB, 20373504, 512 * MiB, 602 * MiB}},
        {"v2 nested 300 deep, /proc/self/cgroup past 4 KiB", deepTree(300), false, Found::Limit,
         CgroupMemory{256 * MiB, 1 * MiB, 4096, 0, 1 * MiB}},
        {"v2 at a directory longer than PATH_MAX", longTree(), false, Found::Limit,
         CgroupMemory{256 * MiB, 1 * MiB, 4096, 0, 1 * MiB}},
        {"hybrid: the v1 hierarchy's limit, not the empty v2 one", kV1Hybrid, false, Found::Limit,
         CgroupMemory{256 * MiB, 22573056, 21057536, 0, 22573056}},
        {"v1 with swap: memory and swap limited together",
         with(kV1Hybrid, {{kV1Own + "memory.stat",
                           replaced(v1Stat("hierarchical_memsw_limit 9223372036854771712",
                                           "hierarchical_memsw_limit 402653184"),
                                    "total_swap 0", "total_swap 1048576")}}),
         true, Found::Limit,
         CgroupMemory{256 * MiB, 22573056, 21057536, 128 * MiB, 22573056 + 1 * MiB}},
        {"v1 with swap not counted",
         with(kV1Hybrid, {{kV1Own + "memory.stat", v1Stat("total_swap 0\n", "")}}), true,
         Found::Limit, CgroupMemory{256 * MiB, 22573056, 21057536, kNoLimit, {}}},
        {"v1: a smaller limit on the level above, and what is left of it there",
         with(kV1Hybrid, {{"sys/fs/cgroup/memory/session/memory.limit_in_bytes", "134217728\n"},
                          {"sys/fs/cgroup/memory/session/memory.usage_in_bytes", "52428800\n"},
                          {"sys/fs/cgroup/memory/session/memory.stat",
                           v1Stat("hierarchical_memory_limit 268435456",
                                  "hierarchical_memory_limit 134217728")}}),
         false, Found::Limit, CgroupMemory{128 * MiB, 50 * MiB, 21057536, 0, 50 * MiB}},
        {"v1: a smaller limit above the top of the mount",
         with(kV1Hybrid, {{kV1Own + "memory.stat", v1Stat("hierarchical_memory_limit 268435456",
                                                          "hierarchical_memory_limit 67108864")}}),
         false, Found::Limit, CgroupMemory{64 * MiB, 22573056, 21057536, 0, 22573056}},
        {"v1: a limit only above the top of the mount: the highest level in sight",
         with(kV1Hybrid, {{kV1Own + "memory.limit_in_bytes", "9223372036854771712\n"},
                          {"sys/fs/cgroup/memory/session/memory.usage_in_bytes", "52428800\n"},
                          {"sys/fs/cgroup/memory/session/memory.stat",
                           v1Stat("hierarchical_memory_limit 268435456",
                                  "hierarchical_memory_limit 134217728")}}),
         false, Found::Limit, CgroupMemory{128 * MiB, 50 * MiB, 21057536, 0, 50 * MiB}},
        {"v1: a limit in sight, and a smaller one above the top of the mount",
         with(kV1Hybrid, {{"sys/fs/cgroup/memory/session/memory.usage_in_bytes", "52428800\n"},
                          {"sys/fs/cgroup/memory/session/memory.stat",
                           v1Stat("hierarchical_memory_limit 268435456",
                                  "hierarchical_memory_limit 134217728")}}),
         false, Found::Limit, CgroupMemory{128 * MiB, 50 * MiB, 21057536, 0, 50 * MiB}},
        {"cgroup namespace: the limit at the top of the mount", kNamespace, false, Found::Limit,
         CgroupMemory{512 * MiB, 50 * MiB, 20373504, 0, 50 * MiB}},
        {"a limit of nothing", with(kNamespace, {{"sys/fs/cgroup/memory.max", "0\n"}}), false,
         Found::Limit, CgroupMemory{0, 50 * MiB, 20373504, 0, 50 * MiB}},
        {"no limit anywhere",
         with(kV2Host, {{"sys/fs/cgroup/user.slice/user-1000.slice/memory.max", "max\n"},
                        {kScope + "memory.max", "max\n"}}),
         true,
         Found::None,
         {}},
        {"v1 unlimited everywhere",
         with(kV1Hybrid, {{kV1Own + "memory.limit_in_bytes", "9223372036854771712\n"}}),
         false,
         Found::None,
         {}},
        {"no mount shows the cgroup: cannot tell",
         with(kV2Host, {{"proc/self/mountinfo", ""}}),
         true,
         Found::Unseen,
         {}},
        {"no mount, at the top of the first cgroup namespace: nothing can limit",
         with(kV2Host, {{"proc/self/mountinfo", ""},
                        {"proc/self/cgroup", "0::/\n"},
                        {"proc/self/ns/cgroup", "->cgroup:[4026531835]"}}),
         true,
         Found::None,
         {}},
        {"no mount, at the top of another cgroup namespace: cannot tell",
         with(kV2Host, {{"proc/self/mountinfo", ""},
                        {"proc/self/cgroup", "0::/\n"},
                        {"proc/self/ns/cgroup", "->cgroup:[4026532771]"}}),
         true,
         Found::Unseen,
         {}},
        {"namespace without a mount of its own: the directory that lists the process",
         kHiddenNamespace, true, Found::Limit,
         CgroupMemory{256 * MiB, 10 * MiB, 4096, 64 * MiB, 11 * MiB}},
        {"the same, and a smaller limit above the namespace's root that the mount shows",
         with(kHiddenNamespace, {{"sys/fs/cgroup/pods/memory.max", "134217728\n"},
                                 {"sys/fs/cgroup/pods/memory.current", "20971520\n"},
                                 {"sys/fs/cgroup/pods/memory.stat", "inactive_file 0\n"}}),
         true, Found::Limit, CgroupMemory{128 * MiB, 20 * MiB, 0, 64 * MiB, {}}},
        {"namespace without a mount of its own, the process listed nowhere: cannot tell",
         with(kHiddenNamespace, {{"sys/fs/cgroup/pods/b/cgroup.procs", "1\n"}}),
         true,
         Found::Unseen,
         {}},
        {"v1: memory and swap limited below the level that limits memory",
         with(kV1Hybrid, {{kV1Own + "memory.limit_in_bytes", "9223372036854771712\n"},
                          {kV1Own + "memory.memsw.limit_in_bytes", "1073741824\n"},
                          {"sys/fs/cgroup/memory/session/memory.limit_in_bytes", "268435456\n"},
                          {"sys/fs/cgroup/memory/session/memory.memsw.limit_in_bytes",
                           "9223372036854771712\n"},
                          {"sys/fs/cgroup/memory/session/memory.usage_in_bytes", "52428800\n"},
                          {"sys/fs/cgroup/memory/session/memory.stat",
                           v1Stat("total_swap 0", "total_swap 1048576")}}),
         true, Found::Limit,
         CgroupMemory{256 * MiB, 50 * MiB, 21057536, 768 * MiB, 50 * MiB + 1 * MiB}},
        {"no memory line in /proc/self/cgroup",
         with(kV2Host, {{"proc/self/cgroup", "1:name=systemd:/\n"}}),
         true,
         Found::None,
         {}},
        {"no /proc/self/cgroup", with(kV2Host, {}, {"proc/self/cgroup"}), true, Found::None, {}},
        {"a garbled /proc/self/cgroup",
         with(kV2Host, {{"proc/self/cgroup", "\x01\x02garbage"}}),
         true,
         Found::None,
         {}},
        {"no mount table", with(kV2Host, {}, {"proc/self/mountinfo"}), true, Found::Unreadable, {}},
        {"a garbled limit",
         with(kV2Host, {{kScope + "memory.max", "2147483648 bytes\n"}}),
         true,
         Found::Unreadable,
         {}},
        {"a negative limit",
         with(kV1Hybrid, {{kV1Own + "memory.limit_in_bytes", "-1\n"}}),
         false,
         Found::Unreadable,
         {}},
        {"a limit past 64 bits",
         with(kNamespace, {{"sys/fs/cgroup/memory.max", "18446744073709551616\n"}}),
         false,
         Found::Unreadable,
         {}},
        {"a garbled swap limit",
         with(kV2Host, {{kScope + "memory.swap.max", "lots\n"}}),
         true,
         Found::Unreadable,
         {}},
        {"v2: the cgroup's swap use garbled: not known",
         with(kV2Host, {{kSlice + "memory.swap.current", "-1\n"}}), true, Found::Limit,
         CgroupMemory{1 * GiB, 600 * MiB, 20373504, 512 * MiB, {}}},
        {"usage missing where the limit is",
         with(kV2Host, {}, {kSlice + "memory.current"}),
         true,
         Found::Limit,
         {}},
        {"usage garbled",
         with(kV1Hybrid, {{kV1Own + "memory.usage_in_bytes", "\n"}}),
         false,
         Found::Limit,
         {}},
        {"memory.stat missing",
         with(kNamespace, {}, {"sys/fs/cgroup/memory.stat"}),
         false,
         Found::Limit,
         {}},
        {"memory.stat garbled",
         with(kNamespace, {{"sys/fs/cgroup/memory.stat", "inactive_file ?\n"}}),
         false,
         Found::Limit,
         {}},
        {"memory.stat with a negative figure",
         with(kV1Hybrid, {{kV1Own + "memory.stat",
                           v1Stat("total_inactive_file 21057536", "total_inactive_file -1")}}),
         false,
         Found::Limit,
         {}},
    };
    for (const auto &c : cases) {
        const auto outcome = outcomeOf(c.files, c.swap);
        EXPECT_EQ(outcome.found, c.found) << c.what;
        ASSERT_EQ(outcome.figures.has_value(), c.expected.has_value()) << c.what;
        if (!outcome.figures) continue;
        EXPECT_EQ(outcome.figures->limit, c.expected->limit) << c.what;
        EXPECT_EQ(outcome.figures->usage, c.expected->usage) << c.what;
        EXPECT_EQ(outcome.figures->inactiveFile, c.expected->inactiveFile) << c.what;
        EXPECT_EQ(outcome.figures->swapLimit, c.expected->swapLimit) << c.what;
        EXPECT_EQ(outcome.figures->memoryAndSwapUsage, c.expected->memoryAndSwapUsage) << c.what;
    }
}

TEST(CgroupTree, AProcessInA256MiBCgroupIsTold262144KB) {
    MEMORYSTATUSEX m = machine();
    m.ullTotalPageFile = m.ullTotalPhys;  // no swap, as on the machine the layout comes from
    m.ullAvailPageFile = m.ullAvailPhys;
    const auto figures = outcomeOf(kV1Hybrid, false).figures;
    ASSERT_TRUE(figures);
    const MEMORYSTATUSEX status = limitedMemoryStatus(m, *figures);
    EXPECT_EQ(status.ullTotalPhys / KiB, 262144u);
    // 256 MiB less 22573056 bytes in use, 21057536 of them inactive file cache.
    EXPECT_EQ(status.ullAvailPhys, 256 * MiB - 22573056 + 21057536);
    EXPECT_EQ(status.dwMemoryLoad, 1u);
    EXPECT_EQ(status.ullTotalPageFile, 256 * MiB);
    EXPECT_EQ(status.ullAvailPageFile, 256 * MiB - 22573056);
}

// Threads asking while the kept level is found again (twice a second) all
// get what one thread alone gets.
TEST(OwnCgroup, ThreadsAgreeWhileTheLevelIsFoundAgain) {
    MEMORYSTATUSEX machineNow{};
    ASSERT_TRUE(machineMemoryStatus(&machineNow));
    const auto totalOf = [&machineNow] {
        MEMORYSTATUSEX status = machineNow;
        return limitToOwnCgroup(status) ? status.ullTotalPhys : 0;
    };
    const std::uint64_t alone = totalOf();
    ASSERT_NE(alone, 0u);
    std::vector<std::thread> threads;
    std::vector<int> differing(4, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    for (int &count : differing)
        threads.emplace_back([&, counted = &count] {
            while (std::chrono::steady_clock::now() < until)
                if (totalOf() != alone) ++*counted;
        });
    for (auto &thread : threads) thread.join();
    for (const int count : differing) EXPECT_EQ(count, 0);
}

}  // namespace
