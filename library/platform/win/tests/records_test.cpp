// qzGetMemoryStatus, qzGetSystemTimes and qzGetCounter against the
// system's own 64-bit calls made around them: GlobalMemoryStatusEx,
// GetSystemTimes, QueryPerformanceCounter and QueryPerformanceFrequency.
// A figure that moves is checked to lie between the readings before and
// after it, tried again when the system moved the other way in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "bound_library.h"

namespace {

using u64 = std::uint64_t;

// Returns an empty string when got lies in the closed range of a and b taken in either order, so
// a=7, b=3, got=5 passes; otherwise it returns a message naming the figure and the range.
std::string outside(const char *what, u64 got, u64 a, u64 b) {
    const u64 low = std::min(a, b), high = std::max(a, b);
    if (got >= low && got <= high) return {};
    return std::string(what) + " " + std::to_string(got) + " is not between " +
           std::to_string(low) + " and " + std::to_string(high);
}

// Brackets each read() between two around() readings and passes all three to check; it stops at
// the first empty message, and after 1000 attempts it reports only the last message.
template <typename Read, typename Around, typename Check>
testing::AssertionResult heldAround(Read read, Around around, Check check) {
    std::string last;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto before = around();
        const auto record = read();
        const auto after = around();
        last = check(record, before, after);
        if (last.empty()) return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << last;
}

// dwLength has to be set to the structure's size before GlobalMemoryStatusEx fills it in; the
// failed call is recorded through EXPECT_TRUE and the test keeps going.
MEMORYSTATUSEX systemMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    EXPECT_TRUE(GlobalMemoryStatusEx(&status));
    return status;
}

// The three system times as whole 64-bit counts, taken from the FILETIME halves.
struct Times {
    u64 idle, kernel, user;
};

Times systemTimes() {
    FILETIME idle{}, kernel{}, user{};
    EXPECT_TRUE(GetSystemTimes(&idle, &kernel, &user));
    // Joins the high and low 32-bit halves, so high 1 and low 2 give 4294967298.
    auto count = [](const FILETIME &t) { return (u64{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    return {count(idle), count(kernel), count(user)};
}

TEST(Records, MemoryIsTheSystemsToTheByte) {
    const auto get = QZ_BIND(qzGetMemoryStatus);
    ASSERT_NE(get, nullptr);
    const auto read = [get] {
        QzMemoryStatus s{};
        s.size = sizeof s;
        EXPECT_NE(get(&s), 0);
        return s;
    };
    // The totals do not move while the machine runs, so they are compared with a single system
    // reading, to the byte.
    const QzMemoryStatus s = read();
    const MEMORYSTATUSEX system = systemMemory();
    EXPECT_EQ(s.size, sizeof s);
    EXPECT_EQ(s.totalPhysical, system.ullTotalPhys);
    EXPECT_EQ(s.totalVirtual, system.ullTotalVirtual);
    EXPECT_EQ(s.totalPageFile, system.ullTotalPageFile);
    // The load and the available amounts move, so each one must lie between the system readings
    // taken just before and just after the library call; the first figure out of range is the one
    // reported.
    EXPECT_TRUE(heldAround(read, systemMemory,
                           [](const QzMemoryStatus &r, const MEMORYSTATUSEX &a,
                              const MEMORYSTATUSEX &b) {
                               auto text = outside("load", r.loadPercent, a.dwMemoryLoad,
                                                   b.dwMemoryLoad);
                               if (text.empty())
                                   text = outside("available physical", r.availablePhysical,
                                                  a.ullAvailPhys, b.ullAvailPhys);
                               if (text.empty())
                                   text = outside("available virtual", r.availableVirtual,
                                                  a.ullAvailVirtual, b.ullAvailVirtual);
                               if (text.empty())
                                   text = outside("available page file", r.availablePageFile,
                                                  a.ullAvailPageFile, b.ullAvailPageFile);
                               return text;
                           }));
}

TEST(Records, TimesAreTheSystems) {
    const auto get = QZ_BIND(qzGetSystemTimes);
    ASSERT_NE(get, nullptr);
    const auto read = [get] {
        QzSystemTimes t{};
        t.size = sizeof t;
        // Starts with a non-zero value so the check below can see that the library itself wrote
        // zero into reserved.
        t.reserved = 0xDEADBEEF;
        EXPECT_NE(get(&t), 0);
        EXPECT_EQ(t.reserved, 0u);
        return t;
    };
    // The times are checked in the order idle, kernel, user, and each one must lie between the two
    // GetSystemTimes readings around the call.
    EXPECT_TRUE(heldAround(read, systemTimes, [](const QzSystemTimes &t, Times a, Times b) {
        auto text = outside("idle", t.idle, a.idle, b.idle);
        if (text.empty()) text = outside("kernel", t.kernel, a.kernel, b.kernel);
        if (text.empty()) text = outside("user", t.user, a.user, b.user);
        return text;
    }));
}

// The counter is read once, between two QueryPerformanceCounter calls; the frequency must match
// exactly.
TEST(Records, CounterIsTheSystemsWhole) {
    const auto get = QZ_BIND(qzGetCounter);
    ASSERT_NE(get, nullptr);
    LARGE_INTEGER frequency{}, before{}, after{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    QzCounter c{};
    c.size = sizeof c;
    QueryPerformanceCounter(&before);
    ASSERT_NE(get(&c), 0);
    QueryPerformanceCounter(&after);
    EXPECT_EQ(c.frequency, u64(frequency.QuadPart));
    EXPECT_GE(c.ticks, u64(before.QuadPart));
    EXPECT_LE(c.ticks, u64(after.QuadPart));
}

TEST(Records, SizeAndNullRules) {
    const auto memory = QZ_BIND(qzGetMemoryStatus);
    const auto times = QZ_BIND(qzGetSystemTimes);
    const auto counter = QZ_BIND(qzGetCounter);
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(times, nullptr);
    ASSERT_NE(counter, nullptr);
    // Each of the three calls returns 0 for a null record.
    EXPECT_EQ(memory(nullptr), 0);
    EXPECT_EQ(times(nullptr), 0);
    EXPECT_EQ(counter(nullptr), 0);

    // Too small: nothing written. Larger: the rest up to size zeroed.
    unsigned char bytes[256];
    // The sizes tried are 0, 4, and one byte short of the whole record; each must fail, and every
    // byte after the four-byte size field must keep its 0xA5 fill.
    for (const std::uint32_t size : {0u, 4u, std::uint32_t(sizeof(QzMemoryStatus) - 1)}) {
        std::memset(bytes, 0xA5, sizeof bytes);
        std::memcpy(bytes, &size, sizeof size);
        EXPECT_EQ(memory(reinterpret_cast<QzMemoryStatus *>(bytes)), 0) << size;
        for (std::size_t i = 4; i < sizeof bytes; ++i) ASSERT_EQ(bytes[i], 0xA5) << size;
    }
    // With a size 40 bytes past the record (96 if the record is 56), bytes from the record's end
    // up to that size must be zeroed, while the byte just past it keeps 0xA5; all of this fits
    // within the 256-byte buffer.
    const std::uint32_t larger = sizeof(QzMemoryStatus) + 40;
    std::memset(bytes, 0xA5, sizeof bytes);
    std::memcpy(bytes, &larger, sizeof larger);
    EXPECT_NE(memory(reinterpret_cast<QzMemoryStatus *>(bytes)), 0);
    for (std::size_t i = sizeof(QzMemoryStatus); i < larger; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[larger], 0xA5);
}

// Sizes and offsets are fixed numbers, so any padding or field width that varied between builds
// would change them.
TEST(Records, LayoutIsTheSameOnEveryArchitecture) {
    EXPECT_EQ(sizeof(QzMemoryStatus), 56u);
    EXPECT_EQ(sizeof(QzSystemTimes), 32u);
    EXPECT_EQ(sizeof(QzCounter), 24u);
    EXPECT_EQ(offsetof(QzMemoryStatus, totalVirtual), 24u);
    EXPECT_EQ(offsetof(QzSystemTimes, kernel), 16u);
    EXPECT_EQ(offsetof(QzCounter, frequency), 16u);
}

}  // namespace
