// qzGetMemoryStatus, qzGetSystemTimes and qzGetCounter on this machine:
// each record against the sixteen asked around it and against the kernel's
// own files read around it. Figures move while we look, so each is checked
// to lie between the readings taken just before and just after it, and the
// check is tried again when the machine moved the other way in between: a
// figure made the wrong way fails every try, however busy the machine.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>

#include "memory_cgroup.h"
#include "memory_status.h"
#include "qztalvex.h"

namespace {

using u64 = std::uint64_t;

// Reads the surroundings, then the record, then the surroundings again, up to 1000 times. It
// passes as soon as one try's check returns empty text, and only the failure text of the last try
// is reported.
template <typename Record, typename Before, typename Check>
testing::AssertionResult heldAround(Record read, Before around, Check check) {
    std::string last;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The record is read strictly between the two surrounding readings, so a figure taken at
        // that moment must lie between them. A record read outside that window could fail through
        // honest drift alone.
        const auto before = around();
        const auto record = read();
        const auto after = around();
        // The check returns an empty string when the record fits, and a description of the misfit
        // otherwise.
        last = check(record, before, after);
        if (last.empty()) return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << last;
}

// low..high as text, for the failure message.
std::string outside(const char *what, u64 got, u64 a, u64 b) {
    // Taking min and max lets a figure that fell while we looked pass as well as one that rose.
    // For example, got 5 with readings 7 then 3 gives the range 3 to 7 and passes.
    const u64 low = std::min(a, b), high = std::max(a, b);
    if (got >= low && got <= high) return {};
    return std::string(what) + " " + std::to_string(got) + " is not between " +
           std::to_string(low) + " and " + std::to_string(high);
}

QzMemoryStatus memoryStatus() {
    QzMemoryStatus status{};
    // size is filled in before the call, and MemoryIsConsistentInItself checks that it still
    // equals the record's size afterwards.
    status.size = sizeof status;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. On failure the record is still returned, so the checks that follow report on it.
    EXPECT_NE(qzGetMemoryStatus(&status), 0);
    return status;
}

QzSystemTimes systemTimes() {
    QzSystemTimes times{};
    times.size = sizeof times;
    EXPECT_NE(qzGetSystemTimes(&times), 0);
    return times;
}

// The load as the library makes it from a record's own figures: the share
// of total not available, rounded to the nearest percent.
u64 loadOf(u64 total, u64 available) {
    // A zero total gives 100 instead of dividing by zero.
    if (total == 0) return 100;
    // Available is capped at total, then half of total is added before dividing so the result
    // rounds. For example, total 1000 and available 994 gives (6 × 100 + 500) / 1000 = 1.
    return ((total - std::min(total, available)) * 100 + total / 2) / total;
}

// The 32-bit result a byte count comes back as.
std::int64_t carried(u64 value) {
    // Values above INT32_MAX come back as INT32_MAX: 8 GiB in bytes, 8589934592, gives 2147483647.
    return static_cast<std::int64_t>(std::min<u64>(value, INT32_MAX));
}

TEST(LiveRecords, MemoryAgreesWithTheSixteen) {
    // Pairs a selector of qzGetMemorySize with the record field its answer should match.
    struct Figure {
        std::int32_t selector;
        u64 QzMemoryStatus::*field;
    };
    const Figure figures[] = {
        {2, &QzMemoryStatus::totalPhysical},  {3, &QzMemoryStatus::availablePhysical},
        {4, &QzMemoryStatus::totalVirtual},   {5, &QzMemoryStatus::availableVirtual},
        {6, &QzMemoryStatus::totalPageFile},  {7, &QzMemoryStatus::availablePageFile},
    };
    for (const auto &f : figures)
        for (const std::int32_t unit : {0, 1, 2}) {
            // Unit 0 means bytes, 1 means KiB and 2 means MiB. The record is divided before it is
            // capped, so 16 GiB asked in MiB is 16384, not the cap.
            const u64 divisor = unit == 1 ? 1024 : unit == 2 ? 1024 * 1024 : 1;
            // Each of the six figures, in each unit, must lie between two qzGetMemorySize answers
            // taken around the record.
            EXPECT_TRUE(heldAround(
                memoryStatus, [&] { return qzGetMemorySize(f.selector, unit); },
                [&](const QzMemoryStatus &s, std::int32_t before, std::int32_t after) {
                    const std::int64_t mine = carried(s.*f.field / divisor);
                    return outside("record", static_cast<u64>(mine), static_cast<u64>(before),
                                   static_cast<u64>(after));
                }))
                << "selector " << f.selector << " unit " << unit;
        }
    // Selector 1 is the load percentage, which gets no unit division.
    EXPECT_TRUE(heldAround(
        memoryStatus, [] { return qzGetMemorySize(1, 0); },
        [](const QzMemoryStatus &s, std::int32_t before, std::int32_t after) {
            return outside("load", s.loadPercent, static_cast<u64>(before),
                           static_cast<u64>(after));
        }));
}

TEST(LiveRecords, MemoryIsConsistentInItself) {
    // Two hundred records, each checked only against its own fields, so a load or total taken from
    // a different reading than the other figures shows up as a mismatch.
    for (int i = 0; i < 200; ++i) {
        const QzMemoryStatus s = memoryStatus();
        ASSERT_EQ(s.size, sizeof s);
        ASSERT_GT(s.totalPhysical, 0u);
        ASSERT_LE(s.availablePhysical, s.totalPhysical);
        ASSERT_LE(s.availableVirtual, s.totalVirtual);
        ASSERT_LE(s.availablePageFile, s.totalPageFile);
        // The page file total is physical memory plus swap, as the kernel-file test checks, so it
        // can never be below physical.
        ASSERT_GE(s.totalPageFile, s.totalPhysical);
        // The load must be recomputable by loadOf from this same record's figures.
        ASSERT_EQ(s.loadPercent, loadOf(s.totalPhysical, s.availablePhysical));
    }
}

// Turns each "Key: value kB" line into a key and a byte count. Reading stops at the first line
// that does not parse as a word followed by a number.
std::map<std::string, u64> meminfoBytes() {
    std::ifstream in("/proc/meminfo");
    std::map<std::string, u64> figures;
    std::string key, unit;
    u64 value = 0;
    while (in >> key >> value) {
        key.pop_back();  // the colon
        // Every value is multiplied by 1024, which is right for the kB lines; only kB keys are
        // looked up.
        figures[key] = value * 1024;
        // Discards the rest of the line, whether that is the unit or nothing.
        std::getline(in, unit);
    }
    return figures;
}

// The first field of statm is this process's total virtual size in pages.
u64 mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    u64 pages = 0;
    statm >> pages;
    return pages * static_cast<u64>(sysconf(_SC_PAGESIZE));
}

TEST(LiveRecords, MemoryAgreesWithTheKernelsFiles) {
    MEMORYSTATUSEX machine{};
    // This is the whole machine's memory, before any cgroup limit is applied.
    ASSERT_TRUE(qz::os::machineMemoryStatus(&machine));
    const u64 machineTotal = machine.ullTotalPhys;
    // limitToOwnCgroup may lower the total in place. A changed total means a cgroup limit applies,
    // and the meminfo comparisons below would not hold.
    ASSERT_TRUE(qz::os::limitToOwnCgroup(machine));
    if (machine.ullTotalPhys != machineTotal)
        GTEST_SKIP() << "this process's memory cgroup has a limit below MemTotal "
                        "(the cgroup tests check the record there)";
    // An address-space limit changes the virtual total, so the exact virtual figure below is only
    // checked without one.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);

    auto m = meminfoBytes();
    const QzMemoryStatus s = memoryStatus();
    EXPECT_EQ(s.totalPhysical, m["MemTotal"]) << "to the byte, past 32 bits";
    // The page file total is MemTotal plus SwapTotal.
    EXPECT_EQ(s.totalPageFile, m["MemTotal"] + m["SwapTotal"]);
    if (limit.rlim_cur == RLIM_INFINITY && sizeof(void *) == 8) {
        // With no limit on 64 bits, the virtual total is 2^47 bytes less one 4096-byte page:
        // 140737488351232.
        EXPECT_EQ(s.totalVirtual, (u64{1} << 47) - 4096);
    }
    // Available physical must lie between the MemAvailable readings taken around it. Available
    // page file must lie between the sums of MemAvailable and SwapFree.
    EXPECT_TRUE(heldAround(memoryStatus, meminfoBytes, [](const QzMemoryStatus &r, auto a, auto b) {
        auto text = outside("available", r.availablePhysical, a["MemAvailable"], b["MemAvailable"]);
        // The second figure is only checked once the first passes, so the returned text names the
        // first misfit.
        if (text.empty())
            text = outside("available page file", r.availablePageFile,
                           a["MemAvailable"] + a["SwapFree"], b["MemAvailable"] + b["SwapFree"]);
        return text;
    }));
    // Available virtual is the virtual total less this process's mapped bytes. Subtracting
    // reverses the order of the readings, which outside's min and max absorb.
    EXPECT_TRUE(heldAround(memoryStatus, mappedBytes, [](const QzMemoryStatus &r, u64 a, u64 b) {
        return outside("available virtual", r.availableVirtual, r.totalVirtual - a,
                       r.totalVirtual - b);
    }));
}

// /proc/stat's aggregate line in 100-ns units, as the platform counts:
// idle with iowait; kernel with idle, interrupts and steal; user with nice.
QzSystemTimes statTimes() {
    std::ifstream in("/proc/stat");
    std::string cpu;
    u64 user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    // Clock ticks per second, the unit /proc/stat counts in.
    const u64 hz = static_cast<u64>(sysconf(_SC_CLK_TCK));
    // Multiplies before dividing so fractions of a second survive. At 100 ticks per second, 250
    // ticks give 25,000,000 units, which is 2.5 s.
    const auto units = [hz](u64 ticks) { return ticks * 10'000'000 / hz; };
    QzSystemTimes t{};
    t.idle = units(idle + iowait);
    // Kernel time includes idle, which is why kernel is checked never to be below idle.
    t.kernel = units(system + irq + softirq + steal + idle + iowait);
    t.user = units(user + nice);
    return t;
}

TEST(LiveRecords, TimesAgreeWithProcStatAndTheSixteen) {
    // Wrapped in a lambda so heldAround can call it like the other readers.
    const auto record = [] { return systemTimes(); };
    // The three figures are checked against /proc/stat in turn, stopping at the first that
    // misfits.
    EXPECT_TRUE(heldAround(record, statTimes, [](const QzSystemTimes &t, auto a, auto b) {
        auto text = outside("idle", t.idle, a.idle, b.idle);
        if (text.empty()) text = outside("kernel", t.kernel, a.kernel, b.kernel);
        if (text.empty()) text = outside("user", t.user, a.user, b.user);
        return text;
    }));
    struct Time {
        std::int32_t (*fn)(std::int32_t);
        u64 QzSystemTimes::*field;
    };
    // Each time function is paired with the record field its answer should come from.
    for (const Time f : {Time{qzGetIdleTime, &QzSystemTimes::idle},
                         Time{qzGetKernelTime, &QzSystemTimes::kernel},
                         Time{qzGetUserTime, &QzSystemTimes::user}})
        for (const std::int32_t unit : {0, 1})
            EXPECT_TRUE(heldAround(
                record, [&] { return f.fn(unit); },
                [&](const QzSystemTimes &t, std::int32_t before, std::int32_t after) {
                    // Record times are in 100-ns units, and 10^7 of them make a second. Unit 1
                    // asks for minutes: 1,234,567,890,000 units are 123456 s, which is 2057 min.
                    const u64 seconds = t.*f.field / 10'000'000;
                    return outside("time", static_cast<u64>(carried(unit == 1 ? seconds / 60 : seconds)),
                                   static_cast<u64>(before), static_cast<u64>(after));
                }));
    const QzSystemTimes t = systemTimes();
    // reserved must be left zero.
    EXPECT_EQ(t.reserved, 0u);
    EXPECT_GE(t.kernel, t.idle);
}

u64 monotonicTicks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds and nanoseconds are both turned into 100-ns ticks: 3 s and 250 ns give
    // 30,000,002.
    return static_cast<u64>(now.tv_sec) * 10'000'000 + static_cast<u64>(now.tv_nsec) / 100;
}

TEST(LiveRecords, CounterIsTheMonotonicClockWhole) {
    // Each call fills a fresh record, with its size set first.
    const auto counter = [] {
        QzCounter c{};
        c.size = sizeof c;
        EXPECT_NE(qzGetCounter(&c), 0);
        return c;
    };
    const QzCounter first = counter();
    // The record's frequency must match qzFrequencyCounter, which the LiveCounter test pins at
    // 10,000,000, the rate monotonicTicks counts in.
    EXPECT_EQ(first.frequency, u64(qzFrequencyCounter()));
    EXPECT_EQ(first.reserved, 0u);
    // All 64 bits: past 2^32 ticks (429 s of uptime) the low half alone
    // would fall outside the readings around it.
    EXPECT_TRUE(heldAround(counter, monotonicTicks, [](const QzCounter &c, u64 a, u64 b) {
        return outside("ticks", c.ticks, a, b);
    }));
    // A later reading must never be below an earlier one.
    EXPECT_GE(counter().ticks, first.ticks);
}

}  // namespace
