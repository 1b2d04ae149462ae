// The floors: the cheapest way the kernel gives each fresh figure.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>

namespace bench {

inline long clockFloor() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_nsec;
}

// open + read + close of a /proc file, as much as the export itself reads:
// until the buffer is full or read() returns nothing (a short read is not
// the end of a kernel file).
inline ssize_t openReadClose(const char *path, char *buffer, std::size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t total = 0;
    for (ssize_t got = 1; total < size && got > 0; total += static_cast<std::size_t>(got))
        if ((got = read(fd, buffer + total, size - total)) < 0) break;
    close(fd);
    return static_cast<ssize_t>(total);
}

// The machine's memory files, as much of each as the memory export reads.
inline void machineFiles() {
    char meminfo[4096], statm[256];
    openReadClose("/proc/meminfo", meminfo, sizeof meminfo);
    openReadClose("/proc/self/statm", statm, sizeof statm);
}

// measured against floor in turns, one call of each, so that a busy machine
// weighs on both alike: the "ratio" counter is the time of the one over the
// other's.
template <typename Floor, typename Measured>
void pairedRatio(benchmark::State &state, Floor floor, Measured measured) {
    using Clock = std::chrono::steady_clock;
    Clock::duration floorTime{}, measuredTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        floor();
        const auto middle = Clock::now();
        measured();
        floorTime += middle - start;
        measuredTime += Clock::now() - middle;
    }
    if (floorTime.count() > 0)
        state.counters["ratio"] =
            static_cast<double>(measuredTime.count()) / static_cast<double>(floorTime.count());
}

// cpu0's block of /proc/cpuinfo: read until its blank line.
inline std::size_t cpuinfoFirstBlock(char *buffer, std::size_t size) {
    const int fd = open("/proc/cpuinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = read(fd, buffer + total, size - total);
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
        if (memmem(buffer, total, "\n\n", 2)) break;
    }
    close(fd);
    return total;
}

}  // namespace bench
