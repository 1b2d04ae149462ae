// Collects each benchmark's median and prints the ratios against floors and
// peers as one table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

namespace bench {

class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override;
    const std::map<std::string, double> &medians() const { return medians_; }
    const std::map<std::string, double> &ratios() const { return ratios_; }

  private:
    std::map<std::string, double> medians_;  // name -> nanoseconds
    std::map<std::string, double> ratios_;   // name -> median "ratio" counter
};

void printTable(const std::map<std::string, double> &medians,
                const std::map<std::string, double> &ratios);

// Rows measuring how the processor description scales with the processor count.
void registerScaling();

// The priority and hide+show rows from a host with 2 GiB and 6 GiB more
// resident, and the helper's own start alone (their floor); nothing
// without a window of the benchmark's own on a display.
void registerHostSizes(std::int32_t window, std::int32_t (*normal)(std::int32_t),
                       std::int32_t (*cursor)(std::int32_t));

// The memory export from inside a cgroup limit that the run makes for
// itself; registered last, since the process stays there until it ends.
void registerMemoryInLimit();

}  // namespace bench
