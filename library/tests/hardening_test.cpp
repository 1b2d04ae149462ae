// Every export with hostile arguments, from many threads at once, many
// times over, and with the kernel's files taken away.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_case.h"
#include "qztalvex.h"

// AddressSanitizer keeps freed memory aside for a while (its quarantine, a
// quarter of a gigabyte) to catch late uses, so every small allocation a call
// makes and frees shows as resident growth. A small quarantine keeps the
// resident-size check about the library; leaks are LeakSanitizer's to find.
#if defined(__SANITIZE_ADDRESS__)
#define QZ_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_TEST_ASAN 1
#endif
#endif
#ifdef QZ_TEST_ASAN
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
    return "quarantine_size_mb=1";
}
#endif

namespace {

constexpr std::int32_t kHostile[] = {INT32_MIN, -1, 0, 1, 2, 7, 8, INT32_MAX};

using StringFn = std::int32_t (*)(unsigned char *);
constexpr StringFn kStrings[] = {qzProcessorName, qzProcessorIdentifier, qzProcessorVendor};
using WindowFn = std::int32_t (*)(std::int32_t);
constexpr WindowFn kPriorities[] = {qzSetPriorityReal, qzSetPriorityHigh, qzSetPriorityNormal,
                                    qzSetPriorityIdle};
using UnitFn = std::int32_t (*)(std::int32_t);
constexpr UnitFn kTimes[] = {qzGetIdleTime, qzGetKernelTime, qzGetUserTime};

// A caller's buffer with a guard zone: the library may write n + 2 bytes for
// a value of n bytes, n at most 255, and not one byte more.
struct GuardedBuffer {
    static constexpr std::size_t kSize = 512;
    static constexpr unsigned char kGuard = 0xA5;
    std::array<unsigned char, kSize> bytes;
    GuardedBuffer() { bytes.fill(kGuard); }
    bool untouchedFrom(std::size_t from) const {
        for (std::size_t i = from; i < kSize; ++i)
            if (bytes[i] != kGuard) return false;
        return true;
    }
};

class WithoutDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char *display = getenv("DISPLAY")) saved_ = display;
        unsetenv("DISPLAY");
    }
    void TearDown() override {
        if (!saved_.empty()) setenv("DISPLAY", saved_.c_str(), 1);
    }
    std::string saved_;
};

using BadInput = WithoutDisplay;

TEST_F(BadInput, EveryIntegerArgument) {
    for (std::int32_t a : kHostile) {
        for (std::int32_t b : kHostile) {
            const std::int32_t figure = qzGetMemorySize(a, b);
            if (a < 1 || a > 7)
                EXPECT_EQ(figure, 0) << a << "," << b;
            else if (a == 1)
                EXPECT_TRUE(figure >= 0 && figure <= 100) << figure;
            else
                EXPECT_GE(figure, 0) << a << "," << b;
        }
        for (UnitFn time : kTimes) {
            EXPECT_GE(time(a), 0);
            if (a != 1) {
                EXPECT_GE(time(a), time(1));  // seconds, never fewer than the minutes
            }
        }
        const int niceBefore = getpriority(PRIO_PROCESS, 0);
        for (WindowFn priority : kPriorities) EXPECT_EQ(priority(a), 0) << "window " << a;
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), niceBefore);

        const std::int32_t before = qzShowCursor(1) - 1;
        EXPECT_EQ(qzShowCursor(a), before + (a != 0 ? 2 : 0)) << "flag " << a;
        qzShowCursor(a != 0 ? 0 : 1);
        qzShowCursor(0);
    }
}

TEST(BadInputStrings, NullBufferAndGuardedBuffer) {
    for (StringFn read : kStrings) {
        EXPECT_EQ(read(nullptr), 87);
        GuardedBuffer buffer;
        const std::int32_t result = read(buffer.bytes.data());
        ASSERT_GT(result, 0);
        if (buffer.bytes[0] == GuardedBuffer::kGuard) {  // a failure status: nothing written
            EXPECT_TRUE(buffer.untouchedFrom(0));
        } else {
            ASSERT_LE(result, 256);
            EXPECT_EQ(buffer.bytes[static_cast<std::size_t>(result)], 0);
            EXPECT_TRUE(buffer.untouchedFrom(static_cast<std::size_t>(result) + 1));
        }
    }
}

// What one export call returns must lie in its documented range.
using Concurrency = WithoutDisplay;

TEST_F(Concurrency, EightThreadsOverEveryExport) {
    using Buffer = std::array<unsigned char, 260>;
    std::array<Buffer, std::size(kStrings)> expected{};
    std::array<std::int32_t, std::size(kStrings)> expectedResult{};
    for (std::size_t i = 0; i < std::size(kStrings); ++i)
        expectedResult[i] = kStrings[i](expected[i].data());
    const std::int32_t speed = qzProcSpeed();

    // Every export once, each call with what it must return; the threads
    // start at different rows and go round.
    std::vector<std::function<bool(int)>> calls;
    calls.push_back([](int i) { return qzGetMemorySize(1 + i % 7, i % 3) >= 0; });
    for (UnitFn time : kTimes) calls.push_back([time](int i) { return time(i % 2) >= 0; });
    calls.push_back([](int) { return qzHighCounterStart() != 0; });
    calls.push_back([](int) { return qzHighCounterEnd() >= 0; });
    calls.push_back([](int) { return qzFrequencyCounter() == 10'000'000; });
    calls.push_back([speed](int) { return qzProcSpeed() == speed; });
    for (std::size_t which = 0; which < std::size(kStrings); ++which)
        calls.push_back([&, which](int) {
            Buffer buffer{};
            return kStrings[which](buffer.data()) == expectedResult[which] &&
                   buffer == expected[which];
        });
    for (WindowFn priority : kPriorities)
        calls.push_back([priority](int i) { return priority(i) == 0; });
    calls.push_back([](int i) {
        qzShowCursor(i % 2);
        return true;
    });

    constexpr int kThreads = 8, kCalls = 100'000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i)
                if (!calls[static_cast<std::size_t>(i + t) % calls.size()](i))
                    wrong.fetch_add(1, std::memory_order_relaxed);
        });
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

int openDescriptors() {
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    while (readdir(dir)) ++count;
    closedir(dir);
    return count;
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

using Resources = WithoutDisplay;

TEST_F(Resources, NothingGrowsOverManyCalls) {
    unsigned char buffer[260];
    const auto everyExport = [&] {
        qzGetMemorySize(2, 1);
        for (UnitFn time : kTimes) time(0);
        qzHighCounterStart();
        qzHighCounterEnd();
        qzFrequencyCounter();
        qzProcSpeed();
        for (StringFn read : kStrings) read(buffer);
        for (WindowFn priority : kPriorities) priority(0);
        qzShowCursor(0);
        qzShowCursor(1);
    };
    for (int i = 0; i < 1000; ++i) everyExport();  // kept descriptors opened, caches warm
    const int descriptors = openDescriptors();
    const long resident = residentKilobytes();
    for (int i = 0; i < 100'000; ++i) everyExport();
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_LT(residentKilobytes() - resident, 4096);
}

// With /proc and /sys emptied (a private mount namespace in a child), every
// export gives its documented failure value, never a made-up figure.
TEST(SystemFaults, WithoutProcAndSys) {
    const int outcome = qz::test::runWithPrivateMounts([] {
        if (mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return 3;
        if (mount("none", "/sys", "tmpfs", 0, nullptr) != 0) return 3;
        int bad = 0;
        for (int selector = 1; selector <= 7; ++selector) bad += qzGetMemorySize(selector, 1) != 0;
        for (UnitFn time : kTimes) bad += time(0) != 0;
        const std::int32_t speed = qzProcSpeed();
        bad += speed != 0;
        for (StringFn read : kStrings) {
            GuardedBuffer buffer;
            const std::int32_t status = read(buffer.bytes.data());
            bad += status != 2 || !buffer.untouchedFrom(0);
        }
        return bad == 0 ? 0 : 1;
    });
    QZ_SKIP_IF_CHILD_SKIPPED(outcome, "no mount namespace here");
    EXPECT_EQ(outcome, 0) << "1: a figure without the kernel's files, 3: setup failed";
}

// The kernel's files replaced, one at a time, by what a container or a
// careless administrator may put in their place (a bind mount in a private
// mount namespace of a child): every export gives its failure value or the
// largest figure that fits, never a wrong or wrapped one, never waits, and
// holds no descriptor more after 300 rounds than after one.
TEST(SystemFaults, CraftedKernelFiles) {
    struct Case {
        const char *target;
        const char *text;  // nullptr: a pipe with no writer; "/dev/...": that device
        bool (*holds)();
    };
    const auto memoryFails = [] {
        for (int selector = 1; selector <= 7; ++selector)
            if (qzGetMemorySize(selector, 0) != 0) return false;
        return true;
    };
    const auto timesFail = [] {
        for (UnitFn time : kTimes)
            if (time(0) != 0) return false;
        return true;
    };
    const auto stringsFail = [] {
        for (StringFn read : kStrings) {
            GuardedBuffer buffer;
            if (read(buffer.bytes.data()) != 2 || !buffer.untouchedFrom(0)) return false;
        }
        return true;
    };
    const auto clockIsLargest = [] { return qzProcSpeed() == INT32_MAX; };
    // No limit can hold: the machine's own figures.
    const auto memoryIsTheMachines = [] {
        std::ifstream meminfo("/proc/meminfo");
        std::string key;
        long long total = 0;
        meminfo >> key >> total;
        return key == "MemTotal:" && qzGetMemorySize(2, 1) == total;
    };
    const Case cases[] = {
        {"/proc/meminfo", "", memoryFails},
        {"/proc/meminfo", "MemTotal: 1024 kB\n", memoryFails},
        {"/proc/meminfo", "12345\n", memoryFails},
        {"/proc/meminfo", "/dev/zero", memoryFails},
        {"/proc/meminfo", nullptr, memoryFails},
        {"/proc/self/statm", "", memoryFails},
        {"/proc/self/statm", "garbage\n", memoryFails},
        // More pages than bytes can count: nothing available, all else kept.
        {"/proc/self/statm", "4503599627370497 1 1 1 0 1 0\n",
         [] {
             return qzGetMemorySize(5, 0) == 0 && qzGetMemorySize(5, 2) == 0 &&
                    qzGetMemorySize(4, 2) > 0 && qzGetMemorySize(2, 2) > 0;
         }},
        {"/proc/self/cgroup", "/dev/zero", memoryFails},
        // A place no mount in sight shows: whether a limit holds cannot be
        // told, and that is a failure, not the machine's figures.
        {"/proc/self/cgroup", "4:memory:/../../escape\n0::/../x\n", memoryFails},
        {"/proc/self/mountinfo", nullptr, memoryFails},
        // At the top of the whole hierarchy nothing can limit.
        {"/proc/self/cgroup", "4:memory:/\n0::/\n", memoryIsTheMachines},
        {"/proc/stat", "", timesFail},
        {"/proc/stat", "cpu  1 2 x 4\n", timesFail},
        {"/proc/stat", "/dev/zero", timesFail},
        {"/proc/stat", nullptr, timesFail},
        {"/proc/cpuinfo", "cpu MHz\t: 3000000000\n\n", clockIsLargest},
        {"/proc/cpuinfo", "cpu MHz\t: 99999999999.5\n\n", clockIsLargest},
        {"/proc/cpuinfo", "/dev/zero", stringsFail},
        {"/proc/cpuinfo", nullptr, stringsFail},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.target) + " <- " + (c.text ? c.text : "a pipe"));
        const int status = qz::test::runWithPrivateMounts([&c] {
            char dir[] = "/tmp/qz_crafted_XXXXXX";
            if (!mkdtemp(dir)) return 3;
            std::string source = std::string(dir) + "/file";
            if (c.text == nullptr) {
                if (mkfifo(source.c_str(), 0600) != 0) return 3;
            } else if (std::strncmp(c.text, "/dev/", 5) == 0) {
                source = c.text;
            } else {
                std::ofstream(source) << c.text;
            }
            if (mount(source.c_str(), c.target, nullptr, MS_BIND, nullptr) != 0) return 3;
            if (!c.holds()) return 1;
            const int descriptors = openDescriptors();
            for (int round = 0; round < 300; ++round) {
                for (int selector = 1; selector <= 7; ++selector) qzGetMemorySize(selector, 1);
                for (UnitFn time : kTimes) time(1);
                qzProcSpeed();
            }
            return c.holds() && openDescriptors() == descriptors ? 0 : 2;
        });
        QZ_SKIP_IF_CHILD_SKIPPED(status, "no mount namespace here");
        EXPECT_EQ(status, 0) << "1: wrong figure, 2: descriptors grew, 3: setup failed";
    }
}

// The sanitizers make every frame larger; stack use is measured without them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A thread on a stack of the test's own, painted beforehand, that asks for
// every memory figure: its first call (which finds the cgroup) and the rest.
struct StackProbe {
    static constexpr std::size_t kSize = 64 * 1024;
    static constexpr unsigned char kPaint = 0x5A;
    unsigned char *stack = nullptr;
    std::size_t used = 0;  // bytes written below where the calls began
    std::int32_t total = 0;

    static void *run(void *self) {
        auto *probe = static_cast<StackProbe *>(self);
        volatile unsigned char here = 0;
        const auto *start = const_cast<const unsigned char *>(&here);
        for (int selector = 1; selector <= 7; ++selector) qzGetMemorySize(selector, 1);
        probe->total = qzGetMemorySize(2, 1);
        const unsigned char *low = probe->stack;
        while (low < start && *low == kPaint) ++low;
        probe->used = static_cast<std::size_t>(start - low);
        return nullptr;
    }
};

// The memory figures need at most 8 KiB of a thread's stack, so a thread
// with a 16 KiB stack may ask for them.
TEST(SmallStacks, MemoryFiguresWithin8KiB) {
    if (kSanitized) GTEST_SKIP() << "sanitizer builds make every frame larger";
    // The dynamic linker binds each function the first time the process
    // calls it, on a large frame of its own: that happens here, once. The
    // probe's thread still finds the cgroup afresh on its first call.
    for (int selector = 1; selector <= 7; ++selector) qzGetMemorySize(selector, 1);
    StackProbe probe;
    probe.stack = static_cast<unsigned char *>(aligned_alloc(4096, StackProbe::kSize));
    ASSERT_NE(probe.stack, nullptr);
    std::memset(probe.stack, StackProbe::kPaint, StackProbe::kSize);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, probe.stack, StackProbe::kSize);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, StackProbe::run, &probe), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    std::free(probe.stack);
    EXPECT_GT(probe.total, 0);
    EXPECT_LE(probe.used, 8u * 1024);

    // And on a real 16 KiB thread, with the guard page below it.
    std::int32_t total = 0;
    pthread_attr_init(&attributes);
    ASSERT_EQ(
        pthread_attr_setstacksize(&attributes, std::max<std::size_t>(PTHREAD_STACK_MIN, 16384)), 0);
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void *out) -> void * {
                      for (int selector = 1; selector <= 7; ++selector)
                          qzGetMemorySize(selector, 1);
                      *static_cast<std::int32_t *>(out) = qzGetMemorySize(2, 1);
                      return nullptr;
                  },
                  &total),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(total, probe.total);
}

}  // namespace
