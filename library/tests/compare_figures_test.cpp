// This build of the library and another on the same machine in the same
// moment (a 32-bit build and the 64-bit one): both read the same kernel, so
// what they report must be the same figures; only what depends on the
// process's own word size differs, and that as the word size says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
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

Figures parseFigures(const std::string &output) {
    Figures figures;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        Figure figure;
        if (!(fields >> name >> figure.value)) continue;
        std::getline(fields >> std::ws, figure.text);
        figures[name] = figure;
    }
    return figures;
}

// The same figures as qz_print_figures prints, from this build.
Figures ownFigures() {
    std::string output;
    const auto add = [&output](const char *name, long value, const char *text = nullptr) {
        output += std::string(name) + " " + std::to_string(value) +
                  (text ? std::string(" ") + text : std::string()) + "\n";
    };
    const auto string = [&add](const char *name, decltype(&qzProcessorName) fn) {
        std::array<unsigned char, 300> buffer{};
        const long result = fn(buffer.data());
        add(name, result, reinterpret_cast<const char *>(buffer.data()));
    };
    add("frequency", qzFrequencyCounter());
    add("speed", qzProcSpeed());
    string("vendor", qzProcessorVendor);
    string("identifier", qzProcessorIdentifier);
    string("name", qzProcessorName);
    const char *const memory[] = {"load",         "total",    "available",    "virtual",
                                  "availvirtual", "pagefile", "availpagefile"};
    for (int selector = 1; selector <= 7; ++selector)
        add(memory[selector - 1], qzGetMemorySize(selector, 1));
    add("idle", qzGetIdleTime(0));
    add("kernel", qzGetKernelTime(0));
    add("user", qzGetUserTime(0));
    return parseFigures(output);
}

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

// Whole seconds of each time as the library defines it: idle with I/O
// wait, kernel with idle, user with nice.
std::map<std::string, long> seconds(const StatTicks &t) {
    const auto tick = static_cast<unsigned long long>(sysconf(_SC_CLK_TCK));
    return {{"idle", static_cast<long>((t.idle + t.iowait) / tick)},
            {"kernel", static_cast<long>(
                           (t.system + t.irq + t.softirq + t.steal + t.idle + t.iowait) / tick)},
            {"user", static_cast<long>((t.user + t.nice) / tick)}};
}

class OtherBuild : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Each reading lies between the /proc/stat readings around it.
        stat_[0] = readStat();
        before_ = ownFigures();
        stat_[1] = readStat();
        std::string output;
        if (FILE *other = popen("'" QZ_OTHER_FIGURES "'", "r")) {
            std::array<char, 512> chunk{};
            while (std::fgets(chunk.data(), chunk.size(), other)) output += chunk.data();
            status_ = pclose(other);
        }
        stat_[2] = readStat();
        after_ = ownFigures();
        stat_[3] = readStat();
        output_ = output;
        other_ = parseFigures(output);
    }

    void SetUp() override {
        ASSERT_EQ(status_, 0) << QZ_OTHER_FIGURES << ":\n" << output_;
        ASSERT_EQ(other_.size(), before_.size()) << output_;
    }

    static inline Figures before_, after_, other_;
    static inline StatTicks stat_[4];
    static inline std::string output_;
    static inline int status_ = -1;
};

TEST_F(OtherBuild, ProcessorAndCounterAreIdentical) {
    for (const char *name : {"frequency", "speed", "vendor", "name"}) {
        EXPECT_EQ(other_[name].value, after_[name].value) << name;
        EXPECT_EQ(other_[name].text, after_[name].text) << name;
    }
    // The identifier's first word names the architecture the program runs
    // as, as the platform's does: "x86" for a 32-bit one, whatever the
    // processor; the rest is the processor's own, byte for byte.
    const auto word = [](const Figure &figure) {
        return figure.text.substr(0, figure.text.find(' '));
    };
    const auto rest = [](const Figure &figure) {
        return figure.text.substr(figure.text.find(' '));
    };
    const Figure &narrow = sizeof(void *) == 4 ? after_["identifier"] : other_["identifier"];
    const Figure &wide = sizeof(void *) == 4 ? other_["identifier"] : after_["identifier"];
    ASSERT_NE(narrow.text.find(' '), std::string::npos) << narrow.text;
    ASSERT_NE(wide.text.find(' '), std::string::npos) << wide.text;
    EXPECT_EQ(word(narrow), "x86");
    EXPECT_EQ(rest(narrow), rest(wide));
    EXPECT_EQ(narrow.value - long(narrow.text.size()), wide.value - long(wide.text.size()))
        << "byte count";
}

TEST_F(OtherBuild, MachineMemoryIsTheSame) {
    // Totals do not move; the kilobyte figures are the same to the byte.
    EXPECT_EQ(other_["total"].value, after_["total"].value);
    EXPECT_EQ(other_["pagefile"].value, after_["pagefile"].value);
    const long load = other_["load"].value;
    EXPECT_GE(load, std::min(before_["load"].value, after_["load"].value) - 5);
    EXPECT_LE(load, std::max(before_["load"].value, after_["load"].value) + 5);
}

// The virtual figures are the process's own: a 32-bit process has at most
// 4 GiB of address space, a 64-bit one more (unless a limit is set).
TEST_F(OtherBuild, VirtualMemoryFollowsEachWordSize) {
    constexpr long k4GiBInKiB = 4L * 1024 * 1024;
    const Figures &narrow = sizeof(void *) == 4 ? after_ : other_;
    EXPECT_GT(narrow.at("virtual").value, 0);
    EXPECT_LE(narrow.at("virtual").value, k4GiBInKiB);
    for (const Figures *figures : {&after_, &other_})
        EXPECT_LE(figures->at("availvirtual").value, figures->at("virtual").value);
}

TEST_F(OtherBuild, SystemTimesLieBetweenTheKernelsReadings) {
    const std::pair<const Figures *, int> readings[] = {{&before_, 0}, {&other_, 1}, {&after_, 2}};
    for (const auto &[figures, first] : readings) {
        const auto low = seconds(stat_[first]), high = seconds(stat_[first + 1]);
        for (const char *name : {"idle", "kernel", "user"}) {
            EXPECT_GE(figures->at(name).value, low.at(name)) << name << " reading " << first;
            EXPECT_LE(figures->at(name).value, high.at(name)) << name << " reading " << first;
        }
    }
}

}  // namespace
