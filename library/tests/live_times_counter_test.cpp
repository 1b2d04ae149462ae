// System times and the interval counter on this machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "qztalvex.h"

namespace {

struct Seconds {
    long long idle, kernel, user;
};

// Reads the same aggregate line as the records test, but divides ticks straight to whole seconds,
// dropping the fraction. At 100 ticks per second, 12345 idle-and-iowait ticks give 123 s.
Seconds statSeconds() {
    std::ifstream in("/proc/stat");
    std::string cpu;
    long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    const long long hz = sysconf(_SC_CLK_TCK);
    return {(idle + iowait) / hz, (system + irq + softirq + steal + idle + iowait) / hz,
            (user + nice) / hz};
}

TEST(LiveTimes, MatchProcStat) {
    const Seconds before = statSeconds();
    const std::int32_t idle = qzGetIdleTime(0), kernel = qzGetKernelTime(0),
                       user = qzGetUserTime(0);
    const Seconds after = statSeconds();
    // One second of slack each way covers the library rounding differently from this truncation.
    EXPECT_GE(idle, before.idle - 1);
    EXPECT_LE(idle, after.idle + 1);
    EXPECT_GE(kernel, before.kernel - 1);
    EXPECT_LE(kernel, after.kernel + 1);
    EXPECT_GE(user, before.user - 1);
    EXPECT_LE(user, after.user + 1);
    EXPECT_GE(qzGetKernelTime(0), qzGetIdleTime(0));
    // These are two separate calls, so minutes may differ by one from seconds / 60 if a minute
    // turns between them.
    EXPECT_NEAR(qzGetIdleTime(1), qzGetIdleTime(0) / 60, 1);
}

TEST(LiveCounter, TimesASleepInTicksOf100ns) {
    using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
    // 10,000,000 ticks per second means one tick per 100 ns.
    EXPECT_EQ(qzFrequencyCounter(), 10'000'000);
    // The outer timing starts before Start and ends after both End calls, so it brackets the
    // counter's interval.
    const auto outerStart = std::chrono::steady_clock::now();
    EXPECT_NE(qzHighCounterStart(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::int32_t first = qzHighCounterEnd();
    // Two End calls follow one Start, and the second must not be smaller than the first.
    const std::int32_t second = qzHighCounterEnd();
    const auto outer = std::chrono::steady_clock::now() - outerStart;
    EXPECT_GE(first, 500'000);  // at least the 50 ms slept
    // and no more than the same monotonic clock saw around it: a units check
    EXPECT_LE(second, std::chrono::duration_cast<Ticks>(outer).count() + 1);
    EXPECT_GE(second, first);
}

}  // namespace
