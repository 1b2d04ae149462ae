// Every export against its floor and its peer, measured in one run, and one
// table of the medians and their ratios at the end.
//
//   qztalvex_bench [--benchmark_repetitions=N] [other Google Benchmark flags]

#include <benchmark/benchmark.h>
#include <uv.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "floors.h"
#include "library_binding.h"
#include "memory_status.h"
#include "table.h"

namespace {

template <typename Fn>
void add(const std::string &name, Fn fn) {
    benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State &state) {
        for (auto _ : state) fn();
    })->Unit(benchmark::kNanosecond);
}

void registerCounter() {
    add("floor/clock_gettime", [] { benchmark::DoNotOptimize(bench::clockFloor()); });
    add("peer/uv_hrtime", [] { benchmark::DoNotOptimize(uv_hrtime()); });
    for (auto [name, fn] : {QZ_BENCH_BIND(qzHighCounterStart), QZ_BENCH_BIND(qzHighCounterEnd),
                            QZ_BENCH_BIND(qzFrequencyCounter)}) {
        if (fn) add(name, [call = fn] { benchmark::DoNotOptimize(call()); });
    }
}

void registerMemory() {
    // The two files the export reads where no cgroup limit holds.
    add("floor/meminfo+statm", [] { bench::machineFiles(); });
    add("peer/uv_get_free_memory", [] { benchmark::DoNotOptimize(uv_get_free_memory()); });
    add("peer/uv_get_total_memory", [] { benchmark::DoNotOptimize(uv_get_total_memory()); });
    // libuv's answer for a process that may be in a container: the free
    // memory and the cgroup's limit, as the export gives both.
    add("peer/uv_free+constrained", [] {
        benchmark::DoNotOptimize(uv_get_free_memory());
        benchmark::DoNotOptimize(uv_get_constrained_memory());
    });
    // The layer's figures of the machine alone: what the export costs where
    // no cgroup limit holds (qzGetMemorySize(in a limit) runs last).
    add("memory/machine only", [] {
        MEMORYSTATUSEX status{};
        benchmark::DoNotOptimize(qz::os::machineMemoryStatus(&status));
    });
    if (auto [name, memory] = QZ_BENCH_BIND(qzGetMemorySize); memory) {
        add(name, [memory = memory] { benchmark::DoNotOptimize(memory(3, 1)); });
        const auto call = [memory = memory] { benchmark::DoNotOptimize(memory(3, 1)); };
        benchmark::RegisterBenchmark("paired/qzGetMemorySize vs meminfo+statm",
                                     [call](benchmark::State &state) {
                                         bench::pairedRatio(state, bench::machineFiles, call);
                                     });
        benchmark::RegisterBenchmark(
            "paired/qzGetMemorySize vs uv_free+constrained", [call](benchmark::State &state) {
                bench::pairedRatio(
                    state,
                    [] {
                        benchmark::DoNotOptimize(uv_get_free_memory());
                        benchmark::DoNotOptimize(uv_get_constrained_memory());
                    },
                    call);
            });
    }
}

void registerTimes() {
    add("floor/stat", [] {
        char text[512];  // the first 512 bytes, as the export reads them
        benchmark::DoNotOptimize(bench::openReadClose("/proc/stat", text, sizeof text));
    });
    for (auto [name, fn] : {QZ_BENCH_BIND(qzGetIdleTime), QZ_BENCH_BIND(qzGetKernelTime),
                            QZ_BENCH_BIND(qzGetUserTime)}) {
        if (fn) add(name, [call = fn] { benchmark::DoNotOptimize(call(1)); });
    }
}

void registerProcessor() {
    add("floor/cpuinfo_cpu0", [] {
        char text[16384];
        benchmark::DoNotOptimize(bench::cpuinfoFirstBlock(text, sizeof text));
    });
    add("peer/uv_cpu_info", [] {
        uv_cpu_info_t *cpus = nullptr;
        int count = 0;
        if (uv_cpu_info(&cpus, &count) == 0) uv_free_cpu_info(cpus, count);
    });
    if (auto [name, speed] = QZ_BENCH_BIND(qzProcSpeed); speed)
        add(name, [call = speed] { benchmark::DoNotOptimize(call()); });
    for (auto [name, fn] : {QZ_BENCH_BIND(qzProcessorName), QZ_BENCH_BIND(qzProcessorIdentifier),
                            QZ_BENCH_BIND(qzProcessorVendor)}) {
        if (fn)
            add(name, [call = fn] {
                unsigned char buffer[260];
                benchmark::DoNotOptimize(call(buffer));
                benchmark::ClobberMemory();
            });
    }
}

void registerControl() {
    if (auto [name, cursor] = QZ_BENCH_BIND(qzShowCursor); cursor)
        add(name, [call = cursor] {  // a hide and a show, so the count stays put
            benchmark::DoNotOptimize(call(0));
            benchmark::DoNotOptimize(call(1));
        });
    // No window of ours to aim at: the whole path up to a failed open.
    for (auto [name, fn] : {QZ_BENCH_BIND(qzSetPriorityNormal), QZ_BENCH_BIND(qzSetPriorityIdle)}) {
        if (fn)
            add(std::string(name) + "(no window)",
                [call = fn] { benchmark::DoNotOptimize(call(0)); });
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Medians of repetitions: these machines are noisy.
    // Defaults go first so that flags on the command line override them.
    std::string repetitions = "--benchmark_repetitions=9";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::vector<char *> args{argv[0], repetitions.data(), aggregates.data()};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    registerCounter();
    registerMemory();
    registerTimes();
    registerProcessor();
    registerControl();
    bench::registerScaling();
    bench::registerMemoryInLimit();  // last: the process moves into a cgroup of its own

    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::printTable(reporter.medians(), reporter.ratios());
    return 0;
}
