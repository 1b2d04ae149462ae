// Every export against its floor and its peer, measured in one run, and one
// table of the medians and their ratios at the end.
//
//   qztalvex_bench [--benchmark_repetitions=N] [other Google Benchmark flags]

#include <benchmark/benchmark.h>
#include <uv.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// A window of the benchmark's own on $DISPLAY, kept for the run; 0 without
// a display. Its owner is this process, so a priority call on it sets the
// benchmark's own nice value.
std::int32_t ownWindow() {
    if (!std::getenv("DISPLAY")) return 0;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);  // open for the run
    if (xcb_connection_has_error(connection)) return 0;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0) return 0;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 64, 64, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screens.data->root_visual, 0, nullptr);
    xcb_map_window(connection, window);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return static_cast<std::int32_t>(window);
}

void registerControl() {
    if (auto [name, cursor] = QZ_BENCH_BIND(qzShowCursor); cursor) {
        add(name, [call = cursor] {  // a raise and a lower, so the count stays put
            benchmark::DoNotOptimize(call(1));
            benchmark::DoNotOptimize(call(0));
        });
        if (std::getenv("DISPLAY"))
            add("qzShowCursor hide+show(X)",
                [call = cursor] {  // the pointer hidden and shown again
                    benchmark::DoNotOptimize(call(0));
                    benchmark::DoNotOptimize(call(1));
                });
    }
    const std::int32_t window = ownWindow();
    if (window != 0)
        if (auto [name, fn] = QZ_BENCH_BIND(qzSetPriorityNormal); fn)
            add(std::string(name) + "(own window, X)",
                [call = fn, window] { benchmark::DoNotOptimize(call(window)); });
    bench::registerHostSizes(window, QZ_BENCH_BIND(qzSetPriorityNormal).fn,
                             std::getenv("DISPLAY") ? QZ_BENCH_BIND(qzShowCursor).fn : nullptr);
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
