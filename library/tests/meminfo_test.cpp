// /proc/meminfo and /proc/self/statm as captured, and the status they make.
#include "meminfo.h"

#include <gtest/gtest.h>

#include "kernel_text.h"

using qz::os::memoryStatus;
using qz::os::parseMeminfo;
using qz::os::parseStatmPages;

namespace {
// Byte units for the kB figures and for the address-space sizes passed in.
constexpr std::uint64_t KiB = 1024, GiB = KiB * KiB * KiB;
}

TEST(Meminfo, CurrentKernel) {
    const auto info = parseMeminfo(fixture("meminfo.linux-6.18"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->total, 24683676 * KiB);
    EXPECT_EQ(info->available, 24292592 * KiB);
    EXPECT_EQ(info->swapTotal, 0u);

    // After the parsed info come a virtual total of 128 GiB, 1 GiB mapped as 4096-byte pages, and
    // the page size. 128 GiB less 1 GiB leaves the 127 GiB checked below.
    const auto status = memoryStatus(*info, 128 * GiB, 1 * GiB / 4096, 4096);
    EXPECT_EQ(status.dwMemoryLoad, 2u);  // 391084 / 24683676 = 1.58 %
    EXPECT_EQ(status.ullAvailPhys, 24292592 * KiB);
    // With no swap, the page file total equals physical memory.
    EXPECT_EQ(status.ullTotalPageFile, status.ullTotalPhys);
    EXPECT_EQ(status.ullAvailVirtual, 127 * GiB);
}

TEST(Meminfo, OldKernelWithoutMemAvailableFallsBackToFreeBuffersCached) {
    const auto info = parseMeminfo(fixture("meminfo.linux-2.6.32"));
    ASSERT_TRUE(info);
    // The 2.6.32 text has no MemAvailable, so the field is left empty.
    EXPECT_FALSE(info->available);
    // A zero virtual total gives zero available virtual.
    const auto status = memoryStatus(*info, 0, 0, 4096);
    // The fallback adds MemFree, Buffers and Cached.
    const std::uint64_t available = (181320 + 207688 + 2611148) * KiB;
    EXPECT_EQ(status.ullAvailPhys, available);
    EXPECT_EQ(status.ullTotalPageFile, (3921200 + 4194296) * KiB);
    // Available page file adds SwapFree to that fallback.
    EXPECT_EQ(status.ullAvailPageFile, available + 4109712 * KiB);
    EXPECT_EQ(status.dwMemoryLoad, 23u);  // 920044 / 3921200 = 23.46 %
    EXPECT_EQ(status.ullAvailVirtual, 0u);
}

TEST(Meminfo, ZeroMemAvailableAlsoFallsBack) {
    const auto info = parseMeminfo(
        "MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 0 kB\nBuffers: 50 kB\n"
        "Cached: 250 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
    ASSERT_TRUE(info);
    // A MemAvailable of 0 is treated as absent, giving 100 + 50 + 250 = 400 kB.
    EXPECT_EQ(memoryStatus(*info, 0, 0, 4096).ullAvailPhys, 400 * KiB);
    // 600 of 1000 kB in use gives 60 %.
    EXPECT_EQ(memoryStatus(*info, 0, 0, 4096).dwMemoryLoad, 60u);
}

TEST(Meminfo, BrokenTextGivesNothing) {
    const std::string good = fixture("meminfo.linux-6.18");
    const auto replace = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        // Each case edits one exact piece of the fixture text, so the strings here must match its
        // spacing.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string cases[] = {
        "",
        fixture("meminfo.truncated"),
        good.substr(0, good.find("SwapFree:") + 14),  // cut inside the number
        "garbage\n\x01\x02\xff\n",
        replace("MemTotal:       24683676 kB", "MemTotal:       24683676 MB"),
        replace("MemTotal:       24683676", "MemTotal:       -24683676"),
        replace("MemTotal:       24683676", "MemTotal:       99999999999999999999999"),
        replace("MemTotal:       24683676",
                "MemTotal:       18014398509481984"),  // bytes past 2^64
        replace("MemTotal:       24683676", "MemTotal:       0"),
        replace("MemAvailable:   24292592 kB", "MemAvailable:   lots kB"),
        replace("SwapTotal:", "SwapTotl:"),
    };
    // Every case must parse to nothing; the first 80 characters name the failing one.
    for (const auto &text : cases) EXPECT_FALSE(parseMeminfo(text)) << text.substr(0, 80);
}

TEST(Meminfo, LoadIsRoundedAndAvailableNeverExceedsTotal) {
    qz::os::MemInfo info;
    info.total = 1000;
    info.available = 994;  // 0.6 % in use
    // (6 × 100 + 500) / 1000 = 1, so 0.6 % rounds up.
    EXPECT_EQ(memoryStatus(info, 0, 0, 4096).dwMemoryLoad, 1u);
    info.available = 2000;
    // Available above total is capped to total, giving a load of 0.
    EXPECT_EQ(memoryStatus(info, 0, 0, 4096).dwMemoryLoad, 0u);
    EXPECT_EQ(memoryStatus(info, 0, 0, 4096).ullAvailPhys, 1000u);
    info.total = UINT64_MAX;
    info.available = 0;
    // The largest total with nothing available must still give exactly 100.
    EXPECT_EQ(memoryStatus(info, 0, 0, 4096).dwMemoryLoad, 100u);
}

// A statm claiming more pages than 64 bits of bytes can count leaves no
// virtual memory available; it never wraps round to a figure near the
// whole address space.
TEST(Meminfo, VirtualSizeSaturatesInsteadOfWrapping) {
    const auto info = parseMeminfo(fixture("meminfo.linux-6.18"));
    ASSERT_TRUE(info);
    for (const std::uint64_t pages :
         {std::uint64_t{4503599627370497}, UINT64_MAX, 128 * GiB / 4096}) {
        const auto status = memoryStatus(*info, 128 * GiB, pages, 4096);
        EXPECT_EQ(status.ullTotalVirtual, 128 * GiB) << pages;
        EXPECT_EQ(status.ullAvailVirtual, 0u) << pages;
    }
    // One page less than the total leaves one 4096-byte page available.
    EXPECT_EQ(memoryStatus(*info, 128 * GiB, 128 * GiB / 4096 - 1, 4096).ullAvailVirtual, 4096u);
}

TEST(Statm, FirstFieldIsTheVirtualSize) {
    // Only the first field is taken.
    EXPECT_EQ(parseStatmPages("5397 1203 968 2 0 233 0\n"), 5397u);
    for (const char *bad :
         {"", "\n", "abc 1 2", "12a 1", "-5 1 2", "123", "99999999999999999999999 1"})
        EXPECT_FALSE(parseStatmPages(bad)) << bad;
}
