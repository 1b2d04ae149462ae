/*
 * Turns the runs Google Benchmark reports into one closing table. MedianReporter keeps, by
 * benchmark name, the median real time and any median "ratio" counter while still printing the
 * usual console output. printTable runs after the benchmarks: it looks each row's names up in
 * those maps, divides the export's median by its floor's and its peer's, and judges the quotients
 * against fixed goals. It then prints the paired rows' median ratios and every "scaling/" series
 * against its two-processor entry.
 */
#include "table.h"

#include <cstdio>
#include <vector>

namespace bench {

// Only median aggregates are stored, so a benchmark that yields no median leaves no entry and its
// table rows are skipped; a repeated name overwrites the earlier value.
void MedianReporter::ReportRuns(const std::vector<Run> &runs) {
    for (const auto &run : runs)
        if (run.aggregate_name == "median") {
            // In the benchmark's own time unit, nanoseconds for every row registered with
            // kNanosecond.
            medians_[run.run_name.str()] = run.GetAdjustedRealTime();
            // Only the paired and new-thread rows set a "ratio" counter.
            if (const auto ratio = run.counters.find("ratio"); ratio != run.counters.end())
                ratios_[run.run_name.str()] = ratio->second;
        }
    // Forwarding keeps the console report unchanged.
    ConsoleReporter::ReportRuns(runs);
}

namespace {

// One comparison: the measured name's median over the floor's, checked against floorGoal, and
// optionally over a peer's median.
struct Row {
    const char *measured;
    const char *floor;
    double floorGoal;  // 0: no goal
    const char *peer;  // nullptr: none
    bool mustBeatPeer;
};

// Names must match registered names exactly or the row silently drops out; one export may head
// several rows with different floors.
const Row kRows[] = {
    {"qzHighCounterStart", "floor/clock_gettime", 1.3, "peer/uv_hrtime", false},
    {"qzHighCounterEnd", "floor/clock_gettime", 1.3, "peer/uv_hrtime", false},
    {"qzFrequencyCounter", "floor/clock_gettime", 1.3, nullptr, false},
    {"qzGetMemorySize", "floor/meminfo+statm", 1.15, "peer/uv_free+constrained", true},
    {"qzGetMemorySize", "memory/machine only", 0, nullptr, false},
    {"qzGetMemorySize(in a limit)", "floor/meminfo+statm+usage+stat", 1.25, nullptr, false},
    {"qzGetIdleTime", "floor/stat", 1.1, nullptr, false},
    {"qzGetKernelTime", "floor/stat", 1.1, nullptr, false},
    {"qzGetUserTime", "floor/stat", 1.1, nullptr, false},
    {"qzProcSpeed", "floor/cpuinfo_cpu0", 1.3, "peer/uv_cpu_info", true},
    {"qzProcessorName", "floor/cpuinfo_cpu0", 1.3, "peer/uv_cpu_info", true},
    {"qzProcessorIdentifier", "floor/cpuinfo_cpu0", 1.3, "peer/uv_cpu_info", true},
    {"qzProcessorVendor", "floor/cpuinfo_cpu0", 1.3, "peer/uv_cpu_info", true},
    {"qzShowCursor", "floor/clock_gettime", 0, nullptr, false},
    {"qzSetPriorityNormal(no window)", "floor/clock_gettime", 0, nullptr, false},
    {"qzSetPriorityIdle(no window)", "floor/clock_gettime", 0, nullptr, false},
    {"qzShowCursor hide+show(X)", "floor/clock_gettime", 0, nullptr, false},
    {"qzSetPriorityNormal(own window, X)", "floor/clock_gettime", 0, nullptr, false},
    // The helper's calls against its own start, and a large host's against a small one's.
    {"qzSetPriorityNormal(own window, X)", "floor/helper exec+link+connect", 0, nullptr, false},
    {"qzSetPriorityNormal(own window, X, 2 GiB host)", "floor/helper exec+link+connect", 0,
     "qzSetPriorityNormal(own window, X)", false},
    {"qzSetPriorityNormal(own window, X, 6 GiB host)", "floor/helper exec+link+connect", 0,
     "qzSetPriorityNormal(own window, X)", false},
    {"qzShowCursor hide+show(X)", "floor/helper exec+link+connect", 0, nullptr, false},
    {"qzShowCursor hide+show(X, 2 GiB host)", "floor/helper exec+link+connect", 0,
     "qzShowCursor hide+show(X)", false},
    {"qzShowCursor hide+show(X, 6 GiB host)", "floor/helper exec+link+connect", 0,
     "qzShowCursor hide+show(X)", false},
};

// Paired rows: the export and its floor or peer in turns, the median of
// their ratios, which a busy machine moves far less than the rows above.
struct Paired {
    const char *name;
    double goal;
};

// Here the goal is exclusive, ratio < goal, unlike the inclusive floorGoal above.
const Paired kPaired[] = {
    {"paired/qzGetMemorySize vs meminfo+statm", 1.10},
    {"paired/qzGetMemorySize vs uv_free+constrained", 1.0},
    {"paired/qzGetMemorySize(in a limit) vs meminfo+statm+usage+stat", 1.25},
    {"paired/first call on a new thread vs steady (in a limit, depth 0)", 2.0},
    {"paired/first call on a new thread vs steady (in a limit, depth 40)", 2.0},
};

// -1 marks a missing name; callers test it with < 0 or <= 0.
double find(const std::map<std::string, double> &medians, const std::string &name) {
    const auto it = medians.find(name);
    return it == medians.end() ? -1 : it->second;
}

}  // namespace

void printTable(const std::map<std::string, double> &medians,
                const std::map<std::string, double> &ratios) {
    std::printf("\n%-32s %10s %-32s %10s %7s %6s %-24s %10s %7s %s\n", "export", "ns", "floor",
                "floor ns", "x floor", "goal", "peer", "peer ns", "x peer", "verdict");
    for (const auto &row : kRows) {
        const double measured = find(medians, row.measured);
        const double floor = find(medians, row.floor);
        // Also keeps a zero floor out of the division.
        if (measured < 0 || floor <= 0) continue;
        // For example, 130 ns against a 100 ns floor gives 1.30, which meets a 1.3 goal since the
        // test is <=.
        const double toFloor = measured / floor;
        std::string verdict =
            row.floorGoal > 0 ? (toFloor <= row.floorGoal ? "met" : "MISSED") : "reported";
        double peer = -1, toPeer = 0;
        // peer stays -1 when there is no peer or it is missing, which prints "-" in both peer
        // columns.
        if (row.peer && (peer = find(medians, row.peer)) > 0) {
            toPeer = measured / peer;
            // Replaces the floor verdict, even a "met".
            if (row.mustBeatPeer && toPeer >= 1) verdict = "MISSED (peer)";
        }
        char goal[16] = "-";
        if (row.floorGoal > 0) std::snprintf(goal, sizeof goal, "%.2fx", row.floorGoal);
        std::printf("%-32s %10.1f %-32s %10.1f %7.2f %6s %-24s %10s %7s %s\n", row.measured,
                    measured, row.floor, floor, toFloor, goal, row.peer ? row.peer : "-",
                    peer > 0 ? std::to_string(static_cast<long>(peer + 0.5)).c_str() : "-",
                    peer > 0 ? std::to_string(toPeer).substr(0, 4).c_str() : "-", verdict.c_str());
    }
    std::printf("\n%-64s %7s %6s %s\n", "paired, in turns", "ratio", "goal", "verdict");
    for (const auto &row : kPaired) {
        const double ratio = find(ratios, row.name);
        if (ratio <= 0) continue;
        std::printf("%-64s %7.3f %5.2fx %s\n", row.name, ratio, row.goal,
                    ratio < row.goal ? "met" : "MISSED");
    }
    // Scaling rows: the processor-count series, each against its two-processor cost.
    std::printf("\n%-40s %10s %12s\n", "scaling (synthetic cpuinfo)", "ns", "x 2 cpus");
    for (const auto &[name, ns] : medians) {
        if (name.rfind("scaling/", 0) != 0) continue;
        // "scaling/x/16" is compared with "scaling/x/2"; the base itself prints 1.00, and a
        // missing base prints 0.00.
        const std::string base = name.substr(0, name.rfind('/')) + "/2";
        const double two = find(medians, base);
        std::printf("%-40s %10.1f %12.2f\n", name.c_str(), ns, two > 0 ? ns / two : 0.0);
    }
}

}  // namespace bench
