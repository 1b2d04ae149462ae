// The memory cgroup: the text of /proc/self/cgroup, mountinfo and the
// control files; small cgroup trees read through a fixture root; and the
// status a process inside a limit is given.
#include "cgroup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kernel_text.h"
#include "memory_cgroup.h"
#include "memory_status.h"

using namespace qz::os;

namespace {

constexpr std::uint64_t KiB = 1024, MiB = KiB * KiB, GiB = MiB * KiB;

using Path = std::optional<std::string>;

Path text(std::optional<std::string_view> view) {
    return view ? Path(std::string(*view)) : std::nullopt;
}

TEST(ProcCgroup, EachVersionsMemoryPath) {
    const struct {
        std::string text;
        Path v1, v2;
    } cases[] = {
        {"0::/user.slice/user-1000.slice/session-3.scope\n",
         {},
         "/user.slice/user-1000.slice/session-3.scope"},
        {fixture("cgroup/cgroup.hybrid-6.18"), "/session/4add04445c03", "/"},
        {"0::/\n", {}, "/"},                                // inside a cgroup namespace
        {"7:cpu,memory,pids:/a:b\n0::/c\n", "/a:b", "/c"},  // co-mounted; a colon in the path
        {"1:name=systemd:/x\n2:memoryless:/y\n", {}, {}},   // "memory" only as a whole name
        {"4:memory:relative\n0::\n3:memory:/later\n", "/later", {}},
        {"4:memory:/a\n4:memory:/b\n", "/a", {}},
        {"0::/cut off", {}, {}},
        {"no colons\n:\n::\n", {}, {}},
        {"", {}, {}},
    };
    for (const auto &c : cases) {
        const auto paths = parseProcCgroup(c.text);
        EXPECT_EQ(text(paths.v1), c.v1) << c.text;
        EXPECT_EQ(text(paths.v2), c.v2) << c.text;
    }
}

struct Found {
    CgroupVersion version;
    std::vector<std::string> levels;  // the cgroup's own directory first
};

std::optional<Found> search(std::string_view cgroup, std::string_view mountinfo,
                            std::string_view prefix = "") {
    CgroupMountSearch finder(parseProcCgroup(cgroup), prefix);
    finder.addLines(mountinfo);
    const CgroupPlace *place = finder.place();
    if (!place) return std::nullopt;
    Found found{place->version, {}};
    for (std::size_t i = 0; i < place->levels; ++i) found.levels.emplace_back(place->level(i));
    EXPECT_EQ(found.levels.front(), place->path());
    return found;
}

constexpr const char *kV2Mount =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

TEST(CgroupMounts, TheMountThatShowsTheCgroup) {
    using V = CgroupVersion;
    const struct {
        const char *what;
        std::string cgroup, mountinfo;
        std::optional<Found> expected;
    } cases[] = {
        {"v2, every level up to the mount", "0::/user.slice/session-3.scope\n", kV2Mount,
         Found{V::V2,
               {"/sys/fs/cgroup/user.slice/session-3.scope", "/sys/fs/cgroup/user.slice",
                "/sys/fs/cgroup"}}},
        {"hybrid: memory is in v1", fixture("cgroup/cgroup.hybrid-6.18"),
         fixture("cgroup/mountinfo.hybrid-6.18"),
         Found{V::V1,
               {"/sys/fs/cgroup/memory/session/4add04445c03", "/sys/fs/cgroup/memory/session",
                "/sys/fs/cgroup/memory"}}},
        {"v2 beside a v1 hierarchy without memory", "1:name=systemd:/x\n0::/app\n",
         "40 32 0:38 / /sys/fs/cgroup/systemd rw - cgroup cgroup rw,name=systemd\n" +
             std::string(kV2Mount),
         Found{V::V2, {"/sys/fs/cgroup/app", "/sys/fs/cgroup"}}},
        {"cgroup namespace: the process at its root", "0::/\n",
         fixture("cgroup/mountinfo.v2-container"), Found{V::V2, {"/sys/fs/cgroup"}}},
        {"the mount starts at the container's cgroup", "4:memory:/docker/5e1\n",
         "36 32 0:33 /docker/5e1 /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         Found{V::V1, {"/sys/fs/cgroup/memory"}}},
        {"the mount starts above it", "4:memory:/docker/5e1/worker\n",
         "36 32 0:33 /docker /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         Found{V::V1,
               {"/sys/fs/cgroup/memory/5e1/worker", "/sys/fs/cgroup/memory/5e1",
                "/sys/fs/cgroup/memory"}}},
        {"of two mounts, the one that shows more levels", "0::/a/b\n",
         "50 1 0:26 /a /srv/a rw - cgroup2 cgroup2 rw\n51 1 0:26 / /srv/all rw - cgroup2 "
         "cgroup2 rw\n52 1 0:26 /a/b /srv/b rw - cgroup2 cgroup2 rw\n",
         Found{V::V2, {"/srv/all/a/b", "/srv/all/a", "/srv/all"}}},
        {"mounted anywhere, with a space in its name", "0::/app\n",
         "60 1 0:26 / /run/my\\040cgroups rw shared:9 master:2 - cgroup2 none rw\n",
         Found{V::V2, {"/run/my cgroups/app", "/run/my cgroups"}}},
        {"mounted at /", "0::/app\n", "60 1 0:26 / / rw - cgroup2 none rw\n",
         Found{V::V2, {"/app", ""}}},
        {"garbage around the mount", "0::/app\n",
         "garbage\n\n1 2 3\n61 1 0:26 / /cg rw cgroup2 no-separator\n" + std::string(kV2Mount),
         Found{V::V2, {"/sys/fs/cgroup/app", "/sys/fs/cgroup"}}},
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
        const auto found = search(c.cgroup, c.mountinfo);
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
        if (!found) continue;
        EXPECT_EQ(found->version, c.expected->version) << c.what;
        EXPECT_EQ(found->levels, c.expected->levels) << c.what;
    }
}

TEST(CgroupMounts, LinesInPiecesAndUnderAFixtureRoot) {
    const std::string mountinfo = fixture("cgroup/mountinfo.hybrid-6.18");
    const std::string cgroup = fixture("cgroup/cgroup.hybrid-6.18");
    CgroupMountSearch finder(parseProcCgroup(cgroup), "/tmp/t");
    const auto cut = mountinfo.find("cgroup/memory");
    const auto lineEnd = mountinfo.rfind('\n', cut) + 1;
    finder.addLines(mountinfo.substr(0, lineEnd));
    EXPECT_EQ(finder.place(), nullptr);
    finder.addLines(mountinfo.substr(lineEnd));
    const CgroupPlace *place = finder.place();
    ASSERT_NE(place, nullptr);
    if (!place) return;  // (for the optimiser's null-dereference warning)
    EXPECT_EQ(place->path(), "/tmp/t/sys/fs/cgroup/memory/session/4add04445c03");
    EXPECT_EQ(place->level(place->levels - 1), "/tmp/t/sys/fs/cgroup/memory");
}

TEST(CgroupMounts, TooDeepOrTooLongIsNone) {
    std::string deep = "0::";
    for (std::size_t i = 0; i < kMaxCgroupLevels; ++i) deep += "/d";
    EXPECT_FALSE(search(deep + "\n", kV2Mount));
    EXPECT_TRUE(search(deep.substr(0, deep.size() - 2) + "\n", kV2Mount));
    const std::string longName(kMaxCgroupDirectory, 'n');
    EXPECT_FALSE(search("0::/" + longName + "\n", kV2Mount));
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

TEST(CgroupFiles, MemoryStat) {
    const auto v1 = parseMemoryStat(fixture("cgroup/memory.stat.v1-6.18"), CgroupVersion::V1);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->inactiveFile, 21057536u);  // total_inactive_file
    EXPECT_EQ(v1->hierarchicalLimit, 268435456u);
    EXPECT_EQ(v1->hierarchicalSwapLimit, kNoLimit);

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
    };
    for (const auto &c : broken) EXPECT_FALSE(parseMemoryStat(c.text, c.version)) << c.text;
    // Lines the status does not rely on may say anything.
    EXPECT_EQ(parseMemoryStat("anon x\ninactive_file 7\nnoise\n", CgroupVersion::V2)->inactiveFile,
              7u);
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

// A cgroup tree under a fresh directory: files by their path below it.
class Tree {
  public:
    using Files = std::map<std::string, std::string>;
    explicit Tree(const Files &files) {
        char name[] = "/tmp/qz-cgroup-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
        root_ = name;
        for (const auto &[path, content] : files) {
            const auto file = root_ / path;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << content;
        }
    }
    ~Tree() { std::filesystem::remove_all(root_); }
    std::string root() const { return root_.string(); }

  private:
    std::filesystem::path root_;
};

std::optional<CgroupMemory> figuresOf(const Tree::Files &files, std::uint64_t memTotal,
                                      bool machineHasSwap) {
    const Tree tree(files);
    CgroupPlace place;
    if (!locateMemoryCgroup(tree.root(), place)) return std::nullopt;
    return readCgroupMemory(place, memTotal, machineHasSwap);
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

// This machine's layout: memory in a v1 hierarchy, the process two levels
// down, limited to 256 MiB; an empty v2 hierarchy beside it.
const Tree::Files kV1Hybrid = {
    {"proc/self/cgroup", fixture("cgroup/cgroup.hybrid-6.18")},
    {"proc/self/mountinfo", fixture("cgroup/mountinfo.hybrid-6.18")},
    {"sys/fs/cgroup/memory/cgroup.sane_behavior", "0\n"},
    {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
    {"sys/fs/cgroup/memory/session/memory.limit_in_bytes", "9223372036854771712\n"},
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
    std::string stat = fixture("cgroup/memory.stat.v1-6.18");
    stat.replace(stat.find(from), from.size(), to);
    return stat;
}

const std::string kSlice = "sys/fs/cgroup/user.slice/user-1000.slice/";
const std::string kScope = kSlice + "session-3.scope/";
const std::string kV1Own = "sys/fs/cgroup/memory/session/4add04445c03/";

TEST(CgroupTree, FiguresOfEachLayout) {
    const struct {
        const char *what;
        Tree::Files files;
        std::uint64_t memTotal;
        bool swap;
        std::optional<CgroupMemory> expected;
    } cases[] = {
        {"v2: the smallest limit is above the process's own", kV2Host, 16 * GiB, true,
         CgroupMemory{1 * GiB, 600 * MiB, 20373504, 512 * MiB, 602 * MiB}},
        {"v2 on a machine without swap: no swap file read",
         with(kV2Host, {},
              {kSlice + "memory.swap.current", kSlice + "memory.swap.max",
               kScope + "memory.swap.current", kScope + "memory.swap.max"}),
         16 * GiB, false, CgroupMemory{1 * GiB, 600 * MiB, 20373504, 0, 600 * MiB}},
        {"v2: the cgroup's swap use not shown", with(kV2Host, {}, {kSlice + "memory.swap.current"}),
         16 * GiB, true, CgroupMemory{1 * GiB, 600 * MiB, 20373504, 512 * MiB, {}}},
        {"v2: a child cgroup without the memory controller counts at its parent",
         with(kV2Host,
              {{"proc/self/cgroup", "0::/user.slice/user-1000.slice/session-3.scope/inner\n"},
               {kScope + "inner/cgroup.procs", "1\n"}}),
         16 * GiB, true, CgroupMemory{1 * GiB, 600 * MiB, 20373504, 512 * MiB, 602 * MiB}},
        {"v2 beside mount lines longer than the reader's buffer",
         with(kV2Host, {{"proc/self/mountinfo", kLongMount + kV2Mount + kLongMount}}), 16 * GiB,
         true, CgroupMemory{1 * GiB, 600 * MiB, 20373504, 512 * MiB, 602 * MiB}},
        {"hybrid: the v1 hierarchy's limit, not the empty v2 one", kV1Hybrid, 24 * GiB, false,
         CgroupMemory{256 * MiB, 22573056, 21057536, 0, 22573056}},
        {"v1 with swap: memory and swap limited together",
         with(kV1Hybrid,
              {{kV1Own + "memory.stat", v1Stat("hierarchical_memsw_limit 9223372036854771712",
                                               "hierarchical_memsw_limit 402653184")}}),
         24 * GiB, true, CgroupMemory{256 * MiB, 22573056, 21057536, 128 * MiB, 23621632}},
        {"v1: a smaller limit on the level above, and what is left of it there",
         with(kV1Hybrid, {{"sys/fs/cgroup/memory/session/memory.limit_in_bytes", "134217728\n"},
                          {"sys/fs/cgroup/memory/session/memory.usage_in_bytes", "52428800\n"},
                          {"sys/fs/cgroup/memory/session/memory.stat",
                           v1Stat("hierarchical_memory_limit 268435456",
                                  "hierarchical_memory_limit 134217728")},
                          {kV1Own + "memory.stat", v1Stat("hierarchical_memory_limit 268435456",
                                                          "hierarchical_memory_limit 134217728")}}),
         24 * GiB, false, CgroupMemory{128 * MiB, 50 * MiB, 21057536, 0, 50 * MiB}},
        {"v1: a smaller limit above the top of the mount",
         with(kV1Hybrid, {{kV1Own + "memory.stat", v1Stat("hierarchical_memory_limit 268435456",
                                                          "hierarchical_memory_limit 67108864")}}),
         24 * GiB, false, CgroupMemory{64 * MiB, 22573056, 21057536, 0, 22573056}},
        {"v1 without the summed-up limit: the levels above are read",
         with(kV1Hybrid,
              {{"sys/fs/cgroup/memory/session/memory.limit_in_bytes", "134217728\n"},
               {"sys/fs/cgroup/memory/session/memory.usage_in_bytes", "52428800\n"},
               {"sys/fs/cgroup/memory/session/memory.stat",
                v1Stat("hierarchical_memory_limit 268435456\n", "")},
               {kV1Own + "memory.stat", v1Stat("hierarchical_memory_limit 268435456\n", "")}}),
         24 * GiB, false, CgroupMemory{128 * MiB, 50 * MiB, 21057536, 0, 50 * MiB}},
        {"cgroup namespace: the limit at the top of the mount", kNamespace, 24 * GiB, false,
         CgroupMemory{512 * MiB, 50 * MiB, 20373504, 0, 50 * MiB}},
        {"no limit anywhere",
         with(kV2Host, {{"sys/fs/cgroup/user.slice/user-1000.slice/memory.max", "max\n"},
                        {kScope + "memory.max", "max\n"}}),
         16 * GiB,
         true,
         {}},
        {"v1 unlimited everywhere",
         with(kV1Hybrid, {{kV1Own + "memory.limit_in_bytes", "9223372036854771712\n"}}),
         24 * GiB,
         false,
         {}},
        {"a limit at the machine's memory", kV2Host, 1 * GiB, true, {}},
        {"a limit above the machine's memory", kNamespace, 256 * MiB, false, {}},
        {"a garbled limit",
         with(kV2Host, {{kScope + "memory.max", "2147483648 bytes\n"}}),
         16 * GiB,
         true,
         {}},
        {"a garbled swap limit",
         with(kV2Host, {{kScope + "memory.swap.max", "lots\n"}}),
         16 * GiB,
         true,
         {}},
        {"usage missing where the limit is",
         with(kV2Host, {}, {kSlice + "memory.current"}),
         16 * GiB,
         true,
         {}},
        {"usage garbled",
         with(kV1Hybrid, {{kV1Own + "memory.usage_in_bytes", "\n"}}),
         24 * GiB,
         false,
         {}},
        {"memory.stat missing",
         with(kNamespace, {}, {"sys/fs/cgroup/memory.stat"}),
         24 * GiB,
         false,
         {}},
        {"memory.stat garbled",
         with(kNamespace, {{"sys/fs/cgroup/memory.stat", "inactive_file ?\n"}}),
         24 * GiB,
         false,
         {}},
        {"no mount table", with(kV2Host, {}, {"proc/self/mountinfo"}), 16 * GiB, true, {}},
        {"no /proc/self/cgroup", with(kV2Host, {}, {"proc/self/cgroup"}), 16 * GiB, true, {}},
        {"a garbled /proc/self/cgroup",
         with(kV2Host, {{"proc/self/cgroup", "\x01\x02garbage"}}),
         16 * GiB,
         true,
         {}},
        {"the cgroup's directory gone",
         with(kNamespace, {},
              {"sys/fs/cgroup/memory.max", "sys/fs/cgroup/memory.current",
               "sys/fs/cgroup/memory.stat"}),
         24 * GiB,
         false,
         {}},
    };
    for (const auto &c : cases) {
        const auto figures = figuresOf(c.files, c.memTotal, c.swap);
        ASSERT_EQ(figures.has_value(), c.expected.has_value()) << c.what;
        if (!figures) continue;
        EXPECT_EQ(figures->limit, c.expected->limit) << c.what;
        EXPECT_EQ(figures->usage, c.expected->usage) << c.what;
        EXPECT_EQ(figures->inactiveFile, c.expected->inactiveFile) << c.what;
        EXPECT_EQ(figures->swapLimit, c.expected->swapLimit) << c.what;
        EXPECT_EQ(figures->memoryAndSwapUsage, c.expected->memoryAndSwapUsage) << c.what;
    }
}

TEST(CgroupTree, AProcessInA256MiBCgroupIsTold262144KB) {
    MEMORYSTATUSEX m = machine();
    m.ullTotalPageFile = m.ullTotalPhys;  // no swap, as on the machine the layout comes from
    m.ullAvailPageFile = m.ullAvailPhys;
    const auto figures = figuresOf(kV1Hybrid, m.ullTotalPhys, false);
    ASSERT_TRUE(figures);
    const MEMORYSTATUSEX status = limitedMemoryStatus(m, *figures);
    EXPECT_EQ(status.ullTotalPhys / KiB, 262144u);
    // 256 MiB less 22573056 bytes in use, 21057536 of them inactive file cache.
    EXPECT_EQ(status.ullAvailPhys, 256 * MiB - 22573056 + 21057536);
    EXPECT_EQ(status.dwMemoryLoad, 1u);
    EXPECT_EQ(status.ullTotalPageFile, 256 * MiB);
    EXPECT_EQ(status.ullAvailPageFile, 256 * MiB - 22573056);
}

// Threads asking while the kept place is found again (twice a second) all
// get what one thread alone gets.
TEST(OwnCgroup, ThreadsShareThePlaceWhileItIsFoundAgain) {
    MEMORYSTATUSEX machineNow{};
    ASSERT_TRUE(machineMemoryStatus(&machineNow));
    const std::uint64_t memTotal = machineNow.ullTotalPhys;
    const auto alone = ownCgroupMemory(memTotal, false);
    const auto limitOf = [](const std::optional<CgroupMemory> &m) { return m ? m->limit : 0; };
    std::vector<std::thread> threads;
    std::vector<int> differing(4, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    for (int &count : differing)
        threads.emplace_back([&, counted = &count] {
            while (std::chrono::steady_clock::now() < until)
                if (limitOf(ownCgroupMemory(memTotal, false)) != limitOf(alone)) ++*counted;
        });
    for (auto &thread : threads) thread.join();
    for (const int count : differing) EXPECT_EQ(count, 0);
}

}  // namespace
