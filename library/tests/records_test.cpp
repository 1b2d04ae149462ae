// qzGetMemoryStatus, qzGetSystemTimes and qzGetCounter against the scripted
// layer: figures past 32 bits handed on whole, the caller's size honoured,
// failures zeroed, and the sixteen's module state left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_platform.h"
#include "module_state.h"
#include "qztalvex.h"

namespace {

// Figures such as 64 GiB + 1 need bits above 32 and also have a non-zero low part. A dropped high
// or low word would therefore change the value.
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
// Fill byte for every byte a call must not write. Any other value where it is expected means
// something was written there.
constexpr unsigned char kMarker = 0xA5;

// One export with a way to script a success or a failure of the service it
// asks, and the record the script's success should give.
struct Export {
    const char *name;
    // The size the tests write into the record's leading 32-bit size field, and the number of
    // bytes compared.
    std::uint32_t recordSize;
    // Wraps each typed export behind void*, so one table can drive all three.
    std::int32_t (*call)(void *record);
    // Resets the fake for that service, including its call counter, and scripts the service to
    // succeed or fail.
    void (*script)(bool ok);
    std::vector<unsigned char> (*expected)();  // the record's bytes, size field zero
};

template <typename Record>
std::vector<unsigned char> bytesOf(const Record &record) {
    std::vector<unsigned char> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

const Export kExports[] = {
    {"qzGetMemoryStatus", sizeof(QzMemoryStatus),
     [](void *r) { return qzGetMemoryStatus(static_cast<QzMemoryStatus *>(r)); },
     [](bool ok) {
         fake::memory = {};
         fake::memory.ok = ok ? TRUE : FALSE;
         auto &s = fake::memory.status;
         s.dwMemoryLoad = 37;
         // Each figure has a different odd low part, so two swapped fields cannot compare equal by
         // chance. UINT64_MAX checks that no figure is clipped.
         s.ullTotalPhys = 64 * GiB + 1;
         s.ullAvailPhys = 40 * GiB + 3;
         s.ullTotalPageFile = 72 * GiB + 5;
         s.ullAvailPageFile = 48 * GiB + 7;
         s.ullTotalVirtual = UINT64_MAX;
         s.ullAvailVirtual = UINT64_MAX - 9;
     },
     [] {
         // Field by field, so that a figure put in the wrong place shows:
         // the record's order (virtual before page file) is not the platform's.
         QzMemoryStatus r{};
         r.loadPercent = 37;
         r.totalPhysical = 64 * GiB + 1;
         r.availablePhysical = 40 * GiB + 3;
         r.totalVirtual = UINT64_MAX;
         r.availableVirtual = UINT64_MAX - 9;
         r.totalPageFile = 72 * GiB + 5;
         r.availablePageFile = 48 * GiB + 7;
         return bytesOf(r);
     }},
    {"qzGetSystemTimes", sizeof(QzSystemTimes),
     [](void *r) { return qzGetSystemTimes(static_cast<QzSystemTimes *>(r)); },
     [](bool ok) {
         fake::times = {};
         fake::times.ok = ok ? TRUE : FALSE;
         fake::times.idle = (std::uint64_t{1} << 40) + 1;  // over 30 hours, to the 100 ns
         fake::times.kernel = (std::uint64_t{1} << 41) + 2;
         fake::times.user = UINT64_MAX;
     },
     [] {
         QzSystemTimes r{};
         r.idle = (std::uint64_t{1} << 40) + 1;
         r.kernel = (std::uint64_t{1} << 41) + 2;
         r.user = UINT64_MAX;
         return bytesOf(r);
     }},
    {"qzGetCounter", sizeof(QzCounter),
     [](void *r) { return qzGetCounter(static_cast<QzCounter *>(r)); },
     [](bool ok) {
         fake::counter = {};
         fake::counter.counterOk = ok ? TRUE : FALSE;
         fake::counter.counter = (LONGLONG{1} << 45) + 11;  // 40 days at 10 MHz
         fake::counter.frequency = (LONGLONG{1} << 33) + 13;
     },
     [] {
         QzCounter r{};
         r.ticks = (std::uint64_t{1} << 45) + 11;
         r.frequency = (std::uint64_t{1} << 33) + 13;
         return bytesOf(r);
     }},
};

// A caller's buffer: size in front, the marker everywhere else, and room
// past the record that no size given here reaches.
std::vector<unsigned char> buffer(std::uint32_t size) {
    // 8192 bytes is more than any accepted size used here, since the largest is 4096. That keeps
    // bytes[size] in range wherever it is read.
    std::vector<unsigned char> bytes(8192, kMarker);
    std::memcpy(bytes.data(), &size, sizeof size);
    return bytes;
}

// Reads back the size field in the machine's own byte order, which is the order buffer wrote it
// in.
std::uint32_t sizeIn(const std::vector<unsigned char> &bytes) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data(), sizeof size);
    return size;
}

TEST(Records, FiguresPast32BitsComeWhole) {
    for (const auto &e : kExports) {
        e.script(true);
        auto bytes = buffer(e.recordSize);
        EXPECT_NE(e.call(bytes.data()), 0) << e.name;
        auto want = e.expected();
        // The expected bytes carry a zero size field, so the caller's size is copied in before
        // comparing, because the export leaves it in place.
        std::memcpy(want.data(), &e.recordSize, sizeof e.recordSize);
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + e.recordSize), want)
            << e.name;
        // The byte just past the record must still be the marker. A write beyond the record would
        // change it.
        EXPECT_EQ(bytes[e.recordSize], kMarker) << e.name << " wrote past its record";
    }
}

TEST(Records, FailureZeroesAllButSize) {
    for (const auto &e : kExports) {
        e.script(false);
        // The failure case is also run with a size 24 bytes larger than the record. All of those
        // 24 bytes must come back zero too, not only the record's own bytes.
        for (const std::uint32_t size : {e.recordSize, e.recordSize + 24}) {
            auto bytes = buffer(size);
            EXPECT_EQ(e.call(bytes.data()), 0) << e.name;
            EXPECT_EQ(sizeIn(bytes), size) << e.name;
            // Zeroing starts at byte 4, after the size field, and stops at the caller's size,
            // never past it.
            for (std::uint32_t i = 4; i < size; ++i)
                ASSERT_EQ(bytes[i], 0) << e.name << " size " << size << " byte " << i;
            EXPECT_EQ(bytes[size], kMarker) << e.name << " wrote past size";
        }
    }
}

// Accepted sizes run from the record's own size up to 4096, inclusive. Anything smaller, or larger
// than 4096, returns 0 and leaves the buffer byte-for-byte unchanged, without even zeroing.
TEST(Records, CallersSize) {
    struct Case {
        const char *what;
        std::int64_t sizeFromRecord;  // added to the record's size; or, below, absolute
        bool absolute;
        bool accepted;
    };
    const Case cases[] = {
        {"zero", 0, true, false},
        {"one byte", 1, true, false},
        {"one byte short", -1, false, false},
        {"a 32-bit field short", -4, false, false},
        {"exact", 0, false, true},
        {"one byte more", 1, false, true},
        {"a newer header's record", 64, false, true},
        {"the largest a record may grow to", 4096, true, true},
        {"past any record: never set", 4097, true, false},
        {"all ones", 0xFFFFFFFF, true, false},
    };
    for (const auto &e : kExports)
        for (const auto &c : cases) {
            e.script(true);
            // For relative cases the record size is added in 64 bits, then narrowed. For example,
            // a 40-byte record with -4 gives 36, and the absolute 0xFFFFFFFF stays 4294967295.
            const auto size = static_cast<std::uint32_t>(c.absolute ? c.sizeFromRecord
                                                                    : e.recordSize + c.sizeFromRecord);
            auto bytes = buffer(size);
            const auto before = bytes;
            const std::int32_t result = e.call(bytes.data());
            if (!c.accepted) {
                EXPECT_EQ(result, 0) << e.name << ": " << c.what;
                // A rejected size must leave the whole 8192-byte buffer alone, the size field
                // included.
                EXPECT_EQ(bytes, before) << e.name << ": " << c.what << " wrote something";
                continue;
            }
            EXPECT_NE(result, 0) << e.name << ": " << c.what;
            auto want = e.expected();
            std::memcpy(want.data(), &size, sizeof size);
            // With a size 64 bytes above the record, for example, the last 64 expected bytes are
            // zeros that the export must write.
            want.resize(size, 0);  // the rest, up to size, zeroed
            EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + size), want)
                << e.name << ": " << c.what;
            EXPECT_EQ(bytes[size], kMarker) << e.name << ": " << c.what << " wrote past size";
        }
}

TEST(Records, NullPointerGivesZero) {
    for (const auto &e : kExports) {
        e.script(true);
        EXPECT_EQ(e.call(nullptr), 0) << e.name;
    }
    // script reset both counters, so a sum of 0 means neither service was asked. The counter
    // export has no call count to check here.
    EXPECT_EQ(fake::memory.calls + fake::times.calls, 0) << "nothing to fill, nothing asked";
}

// Each call asks its service exactly once, so a record is never assembled from two readings.
TEST(Records, OneReadingEach) {
    kExports[0].script(true);
    QzMemoryStatus memory{};
    memory.size = sizeof memory;
    ASSERT_NE(qzGetMemoryStatus(&memory), 0);
    EXPECT_EQ(fake::memory.calls, 1);
    kExports[1].script(true);
    QzSystemTimes times{};
    times.size = sizeof times;
    ASSERT_NE(qzGetSystemTimes(&times), 0);
    EXPECT_EQ(fake::times.calls, 1);
}

// qz::moduleState keeps its own idle, kernel and user times. Distinct values show whether
// qzGetSystemTimes overwrote any of them.
TEST(Records, SystemTimesLeaveTheSixteensRecordsAlone) {
    kExports[1].script(true);
    auto &state = qz::moduleState;
    const std::uint64_t kept[] = {111, 222, 333};
    state.idleTime = kept[0];
    state.kernelTime = kept[1];
    state.userTime = kept[2];
    QzSystemTimes times{};
    times.size = sizeof times;
    ASSERT_NE(qzGetSystemTimes(&times), 0);
    EXPECT_EQ(state.idleTime.load(), kept[0]);
    EXPECT_EQ(state.kernelTime.load(), kept[1]);
    EXPECT_EQ(state.userTime.load(), kept[2]);
}

// The traced numbers: Start stores 1000. qzGetCounter reads 5000 and must move neither start nor
// end. End at 6000 then returns 6000 - 1000 = 5000.
TEST(Records, CounterLeavesTheStartWhereItIs) {
    fake::counter = {};
    fake::counter.counter = 1000;
    ASSERT_NE(qzHighCounterStart(), 0);
    const auto endBefore = qz::moduleState.counterEnd.load();
    fake::counter.counter = 5000;
    QzCounter counter{};
    counter.size = sizeof counter;
    ASSERT_NE(qzGetCounter(&counter), 0);
    EXPECT_EQ(counter.ticks, 5000u);
    EXPECT_EQ(qz::moduleState.counterStart.load(), 1000);
    EXPECT_EQ(qz::moduleState.counterEnd.load(), endBefore);
    fake::counter.counter = 6000;
    EXPECT_EQ(qzHighCounterEnd(), 5000) << "an End still measures from the Start";
}

// Every case breaks exactly one thing. Setting ticks and frequency to 77 first shows that a
// failure zeroes them rather than leaving them as they were.
TEST(Records, CounterFailsOnAFailedOrImpossibleReading) {
    struct Case {
        BOOL counterOk, frequencyOk;
        LONGLONG counter, frequency;
    };
    const Case cases[] = {
        {FALSE, TRUE, 100, 10'000'000},
        {TRUE, FALSE, 100, 10'000'000},
        {TRUE, TRUE, -1, 10'000'000},  // a counter runs from boot, never below 0
        {TRUE, TRUE, 100, 0},          // no ticks per second: no way to seconds
        {TRUE, TRUE, 100, -5},
    };
    for (const auto &c : cases) {
        // Positional initialisation: counterOk, counter, frequencyOk, frequency, the same order
        // the Case fields list.
        fake::counter = {c.counterOk, c.counter, c.frequencyOk, c.frequency};
        QzCounter counter{};
        counter.size = sizeof counter;
        counter.ticks = counter.frequency = 77;
        EXPECT_EQ(qzGetCounter(&counter), 0) << c.counter << " at " << c.frequency;
        EXPECT_EQ(counter.ticks, 0u);
        EXPECT_EQ(counter.frequency, 0u);
    }
}

}  // namespace
