// The library's memory figures on this machine against /proc read here.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "child_case.h"
#include "memory_cgroup.h"
#include "memory_status.h"
#include "qztalvex.h"

namespace {

std::map<std::string, long long> meminfoKilobytes() {
    std::ifstream in("/proc/meminfo");
    std::map<std::string, long long> figures;
    std::string key;
    long long value;
    std::string unit;
    while (in >> key >> value) {
        key.pop_back();  // the colon
        figures[key] = value;
        std::getline(in, unit);
    }
    return figures;
}

// Memory moves while we look. A figure is checked against the readings of
// what it must be taken just before and just after it; when memory moved
// the other way in between, it is tried again. So the check holds however
// busy the machine is, and a figure made the wrong way fails every try.
template <typename Figure, typename Expected>
testing::AssertionResult betweenReadings(Figure figure, Expected expected) {
    long long got = 0, low = 0, high = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const long long before = expected();
        got = figure();
        const long long after = expected();
        low = std::min(before, after);
        high = std::max(before, after);
        if (got >= low && got <= high) return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << got << " is not between " << low << " and " << high;
}

TEST(LiveMemory, FiguresMatchMeminfo) {
    auto m = meminfoKilobytes();
    ASSERT_GT(m["MemTotal"], 0);
    ASSERT_GT(m["MemAvailable"], 0);
    // Inside a container's memory limit the figures are the limit's, which
    // live_cgroup_test checks.
    MEMORYSTATUSEX status{};
    ASSERT_TRUE(qz::os::machineMemoryStatus(&status));
    const std::uint64_t machineTotal = status.ullTotalPhys;
    ASSERT_TRUE(qz::os::limitToOwnCgroup(status));
    if (status.ullTotalPhys != machineTotal)
        GTEST_SKIP() << "this process's memory cgroup has a limit below MemTotal";
    EXPECT_EQ(qzGetMemorySize(2, 1), m["MemTotal"]);
    EXPECT_EQ(qzGetMemorySize(6, 1), m["MemTotal"] + m["SwapTotal"]);
    const auto figure = [](int selector, int unit) {
        return [=] { return static_cast<long long>(qzGetMemorySize(selector, unit)); };
    };
    EXPECT_TRUE(betweenReadings(figure(3, 1), [] { return meminfoKilobytes()["MemAvailable"]; }));
    EXPECT_TRUE(betweenReadings(figure(7, 1), [] {
        auto now = meminfoKilobytes();
        return now["MemAvailable"] + now["SwapFree"];
    }));
    // The load is the share of memory not available, in whole percent, rounded.
    EXPECT_TRUE(betweenReadings(figure(1, 0), [] {
        auto now = meminfoKilobytes();
        return ((now["MemTotal"] - now["MemAvailable"]) * 200 + now["MemTotal"]) /
               (2 * now["MemTotal"]);
    }));
}

TEST(LiveMemory, UnitsAgree) {
    for (int selector = 2; selector <= 7; ++selector) {
        SCOPED_TRACE(selector);
        const auto in = [selector](int unit) {
            return [=] { return static_cast<long long>(qzGetMemorySize(selector, unit)); };
        };
        const std::int32_t kb = qzGetMemorySize(selector, 1);
        EXPECT_GT(kb, 0);
        // A figure too large for the unit saturates; the larger unit still has it.
        if (kb < INT32_MAX)
            EXPECT_TRUE(betweenReadings(in(2), [&] { return in(1)() / 1024; }));
        else
            EXPECT_GE(qzGetMemorySize(selector, 2), INT32_MAX / 1024);
        if (kb < 2097151)
            EXPECT_TRUE(betweenReadings([&] { return in(0)() / 1024; }, in(1)));
        else
            EXPECT_EQ(qzGetMemorySize(selector, 0), INT32_MAX);
    }
    EXPECT_LE(qzGetMemorySize(3, 1), qzGetMemorySize(2, 1));
    EXPECT_LE(qzGetMemorySize(5, 2), qzGetMemorySize(4, 2));
}

long long virtualBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

TEST(LiveMemory, VirtualFollowsTheAddressSpaceLimitAndTheProcessSize) {
    // Run in a child so the limit stays there. The limit is set 1 GiB above
    // what the process already maps (a sanitizer's shadow maps a great deal).
    const int status = qz::test::runInChild([] {
        constexpr long long MiB = 1 << 20, userSpace = (1ll << 47) - 4096;
        const long long limitBytes = virtualBytes() + 1024 * MiB;
        if (limitBytes >= userSpace) return qz::test::kChildSkipped;
        const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
        const std::int32_t total = qzGetMemorySize(4, 2);
        const std::int32_t avail = qzGetMemorySize(5, 2);
        const long long expected = (limitBytes - virtualBytes()) / MiB;
        return total == limitBytes / MiB && std::llabs(avail - expected) <= 2 ? 0 : 1;
    });
    // Without a limit this 64-bit process sees its whole user address space.
    EXPECT_EQ(qzGetMemorySize(4, 2), 134217727);
    QZ_SKIP_IF_CHILD_SKIPPED(status, "the process maps too much to set a lower limit under it");
    EXPECT_EQ(status, 0) << "1: figures do not follow the limit, 2: limit not set";
}

}  // namespace
