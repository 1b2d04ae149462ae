// The Linux build and the Windows build of the library on one machine in
// the same moment: what both read from the same hardware must agree, and
// what changes by the second must be close. Where they differ, Windows is
// the reference the Linux layer follows.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "qztalvex.h"

namespace {

struct Figure {
    long value = 0;
    std::string text;
};
using Figures = std::map<std::string, Figure>;

// "name value [text]" lines, ended the Windows way.
Figures parseFigures(const std::string &output) {
    Figures figures;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        std::string name;
        Figure figure;
        if (!(fields >> name >> figure.value)) continue;
        std::getline(fields >> std::ws, figure.text);
        figures[name] = figure;
    }
    return figures;
}

std::string processorString(decltype(&qzProcessorName) fn, long &result) {
    std::array<unsigned char, 300> buffer{};
    result = fn(buffer.data());
    return reinterpret_cast<const char *>(buffer.data());
}

Figures linuxFigures() {
    Figures f;
    f["frequency"].value = qzFrequencyCounter();
    f["speed"].value = qzProcSpeed();
    f["vendor"].text = processorString(qzProcessorVendor, f["vendor"].value);
    f["identifier"].text = processorString(qzProcessorIdentifier, f["identifier"].value);
    f["name"].text = processorString(qzProcessorName, f["name"].value);
    f["load"].value = qzGetMemorySize(1, 1);
    f["total"].value = qzGetMemorySize(2, 1);
    f["idle"].value = qzGetIdleTime(0);
    f["kernel"].value = qzGetKernelTime(0);
    f["user"].value = qzGetUserTime(0);
    return f;
}

// The cpu lines of /proc/stat, in clock ticks.
struct StatTicks {
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                       steal = 0;
};

// The aggregate line, which our build reads, and the sum of the
// per-processor lines, which wine reads. The kernel turns each line from
// nanoseconds into ticks on its own, so the sum may fall up to a tick per
// processor short of the aggregate.
struct StatReading {
    StatTicks total, perProcessor;
};

StatReading readStat() {
    StatReading reading;
    FILE *stat = std::fopen("/proc/stat", "r");
    if (!stat) return reading;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), line.size(), stat)) {
        // "cpu " is the aggregate, "cpuN " a processor; other lines are
        // neither.
        if (std::strncmp(line.data(), "cpu", 3) != 0) continue;
        const bool total = line[3] == ' ';
        if (!total && !std::isdigit(static_cast<unsigned char>(line[3]))) continue;
        const char *fields = std::strchr(line.data(), ' ');
        StatTicks t;
        if (std::sscanf(fields, "%llu %llu %llu %llu %llu %llu %llu %llu", &t.user, &t.nice,
                        &t.system, &t.idle, &t.iowait, &t.irq, &t.softirq, &t.steal) < 4)
            continue;
        if (total) {
            reading.total = t;
        } else {
            StatTicks &sum = reading.perProcessor;
            sum.user += t.user;
            sum.nice += t.nice;
            sum.system += t.system;
            sum.idle += t.idle;
            sum.iowait += t.iowait;
            sum.irq += t.irq;
            sum.softirq += t.softirq;
            sum.steal += t.steal;
        }
    }
    std::fclose(stat);
    return reading;
}

struct Times {
    long idle, kernel, user;
};

// Whole seconds of ticks, as both builds round them.
long seconds(unsigned long long ticks) {
    return static_cast<long>(ticks / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

// How each build counts the kernel's ticks (wine sums the processors' own
// lines). Both take kernel time as everything but user and nice (steal and
// I/O wait included) and user time as user + nice. Idle differs: ours is
// idle + I/O wait, since a processor waiting for I/O is idle as the platform
// counts it; wine's, as it shows, is the idle column alone.
Times counted(const StatTicks &t) {
    return {seconds(t.idle + t.iowait),
            seconds(t.system + t.irq + t.softirq + t.steal + t.idle + t.iowait),
            seconds(t.user + t.nice)};
}

Times linuxDefinition(const StatReading &reading) {
    return counted(reading.total);
}

Times wineDefinition(const StatReading &reading) {
    Times times = counted(reading.perProcessor);
    times.idle = seconds(reading.perProcessor.idle);
    return times;
}

class SameMachine : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Each build's reading lies between the /proc/stat readings taken
        // just before and just after it.
        stat_[0] = readStat();
        before_ = linuxFigures();
        stat_[1] = readStat();
        const std::string command = std::string("bash '") + QZ_WINE_SH + "' run '" + QZ_WINE_STATE +
                                    "' '" + QZ_WIN_FIGURES + "'";
        std::string output;
        if (FILE *wine = popen(command.c_str(), "r")) {
            std::array<char, 512> chunk{};
            while (std::fgets(chunk.data(), chunk.size(), wine)) output += chunk.data();
            status_ = pclose(wine);
        }
        stat_[2] = readStat();
        after_ = linuxFigures();
        stat_[3] = readStat();
        output_ = output;
        windows_ = parseFigures(output);
    }

    void SetUp() override {
        // wine.sh's word for an architecture this machine cannot run.
        if (WIFEXITED(status_) && WEXITSTATUS(status_) == 77) GTEST_SKIP() << output_;
        ASSERT_EQ(status_, 0) << output_;
        ASSERT_EQ(windows_.size(), before_.size()) << output_;
    }

    static inline Figures before_, after_, windows_;
    static inline StatReading stat_[4];
    static inline std::string output_;
    static inline int status_ = -1;
};

TEST_F(SameMachine, ProcessorDescriptionIsIdentical) {
    // Wine truncates the momentary "cpu MHz" reading (2095.990 gives 2095);
    // the rated clock rounded is 2096. One MHz apart is the same clock.
    EXPECT_NEAR(after_["speed"].value, windows_["speed"].value, 1);
    EXPECT_EQ(after_["vendor"].text, windows_["vendor"].text);
    EXPECT_EQ(after_["vendor"].value, windows_["vendor"].value) << "byte count";
    // The identifier's first word names the architecture of the Windows it
    // runs on: "x86" for the 32-bit one (a win32 prefix here), whatever the
    // processor; the rest is the processor's own.
    const std::string &linux = after_["identifier"].text, &windows = windows_["identifier"].text;
    const auto linuxRest = linux.find(' '), windowsRest = windows.find(' ');
    ASSERT_NE(windowsRest, std::string::npos) << windows;
    const std::string word = QZ_WIN_ARCH_WORD;
    EXPECT_EQ(windows.substr(0, windowsRest), word.empty() ? linux.substr(0, linuxRest) : word);
    EXPECT_EQ(linux.substr(linuxRest), windows.substr(windowsRest));
    EXPECT_EQ(windows_["identifier"].value - long(windows.size()),
              after_["identifier"].value - long(linux.size()))
        << "byte count";
}

TEST_F(SameMachine, CounterFrequencyIsIdentical) {
    EXPECT_EQ(after_["frequency"].value, windows_["frequency"].value);
}

TEST_F(SameMachine, MemoryIsClose) {
    const long load = windows_["load"].value;
    EXPECT_GE(load, std::min(before_["load"].value, after_["load"].value) - 5);
    EXPECT_LE(load, std::max(before_["load"].value, after_["load"].value) + 5);
    // Total physical memory: the same but for a page or so of rounding.
    EXPECT_NEAR(windows_["total"].value, after_["total"].value, 64) << "KB";
}

// Each build's times are the kernel's ticks counted its own way, read
// between the /proc/stat readings around it: no tolerance that uptime, steal
// or I/O wait could outgrow.
TEST_F(SameMachine, SystemTimesFollowEachBuildsDefinition) {
    const auto expectBetween = [](const Figures &figures, const Times &low, const Times &high,
                                  const char *build) {
        const std::pair<const char *, long Times::*> records[] = {
            {"idle", &Times::idle}, {"kernel", &Times::kernel}, {"user", &Times::user}};
        for (const auto &[name, record] : records) {
            const long value = figures.at(name).value;
            EXPECT_GE(value, low.*record) << build << " " << name;
            EXPECT_LE(value, high.*record) << build << " " << name;
        }
    };
    expectBetween(before_, linuxDefinition(stat_[0]), linuxDefinition(stat_[1]), "linux");
    expectBetween(windows_, wineDefinition(stat_[1]), wineDefinition(stat_[2]), "wine");
    expectBetween(after_, linuxDefinition(stat_[2]), linuxDefinition(stat_[3]), "linux");
}

}  // namespace
