// The Linux build and the Windows build of the library on one machine in
// the same moment: what both read from the same hardware must agree, and
// what changes by the second must be close. Where they differ, Windows is
// the reference the Linux layer follows.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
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

// The aggregate "cpu" line of /proc/stat, in clock ticks.
struct StatTicks {
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                       steal = 0;
};

StatTicks readStat() {
    StatTicks t;
    if (FILE *stat = std::fopen("/proc/stat", "r")) {
        if (std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &t.user, &t.nice,
                        &t.system, &t.idle, &t.iowait, &t.irq, &t.softirq, &t.steal) < 4)
            t = StatTicks{};
        std::fclose(stat);
    }
    return t;
}

struct Times {
    long idle, kernel, user;
};

// Whole seconds of ticks, as both builds round them.
long seconds(unsigned long long ticks) {
    return static_cast<long>(ticks / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

// How each build counts the kernel's ticks. Both take kernel time as
// everything but user and nice (steal and I/O wait included) and user time
// as user + nice. Idle differs: ours is idle + I/O wait, since a processor
// waiting for I/O is idle as the platform counts it; wine's, as it shows,
// is the idle column alone.
Times linuxDefinition(const StatTicks &t) {
    return {seconds(t.idle + t.iowait),
            seconds(t.system + t.irq + t.softirq + t.steal + t.idle + t.iowait),
            seconds(t.user + t.nice)};
}

Times wineDefinition(const StatTicks &t) {
    Times times = linuxDefinition(t);
    times.idle = seconds(t.idle);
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
    static inline StatTicks stat_[4];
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
