// The memory export inside a memory cgroup limit that this run makes for
// itself (half the machine's memory, in a child of the process's own
// cgroup), where the machine lets it, against its floor there: the machine's
// files and the limiting level's usage and statistics.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "floors.h"
#include "library_binding.h"
#include "memory_cgroup.h"
#include "memory_status.h"
#include "table.h"

namespace bench {
namespace {

bool writeText(const std::string &path, const std::string &text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// This process's memory cgroup at the usual mount points; v1 or not.
std::string ownCgroup(bool &v1) {
    std::ifstream in("/proc/self/cgroup");
    std::string v1Path, v2Path;
    for (std::string text; std::getline(in, text);)
        if (const auto line = qz::os::parseCgroupLine(text))
            (line->version == qz::os::CgroupVersion::V1 ? v1Path : v2Path) = line->path;
    v1 = !v1Path.empty();
    if (v1) return "/sys/fs/cgroup/memory" + v1Path;
    if (v2Path.empty()) return {};
    return "/sys/fs/cgroup" + (v2Path == "/" ? "" : v2Path);
}

// A child of this process's memory cgroup with a limit, which the process
// enters for the rows that need it and leaves at the end of the run.
class LimitedCgroup {
  public:
    // Why the rows inside a limit cannot run here; empty once inside.
    const std::string &enter() {
        if (!tried_) why_ = tryEnter();
        tried_ = true;
        return why_;
    }
    // The limiting level's usage and statistics files, once inside.
    std::string usage, stat;

    // Moves the process levels deep below the limited cgroup (cgroups
    // without limits of their own), once; why not, or empty.
    std::string goDeeper(int levels) {
        if (const auto &why = enter(); !why.empty()) return why;
        if (!deep_.empty()) return {};
        std::string path = child_;
        for (int level = 0; level < levels; ++level) {
            path += "/d" + std::to_string(level);
            if (mkdir(path.c_str(), 0755) != 0) return "cannot make " + path;
            deep_.push_back(path);
        }
        if (!writeText(path + "/cgroup.procs", std::to_string(getpid())))
            return "cannot move this process into " + path;
        // The library looks for the limit again at least twice a second.
        const timespec pause{0, 600'000'000};
        nanosleep(&pause, nullptr);
        return {};
    }

    ~LimitedCgroup() {
        if (inside_) writeText(own_ + "/cgroup.procs", std::to_string(getpid()));
        for (auto level = deep_.rbegin(); level != deep_.rend(); ++level) rmdir(level->c_str());
        if (made_) rmdir(child_.c_str());
    }

  private:
    std::string tryEnter() {
        bool v1 = false;
        own_ = ownCgroup(v1);
        if (own_.empty()) return "no memory cgroup of ours to limit";
        MEMORYSTATUSEX machine{};
        if (!qz::os::machineMemoryStatus(&machine)) return "no machine figures";
        child_ = own_ + "/qz-bench-" + std::to_string(getpid());
        if (mkdir(child_.c_str(), 0755) != 0) return "cannot make a cgroup under " + own_;
        made_ = true;
        const std::string limit = std::to_string(machine.ullTotalPhys / 2);
        if (!writeText(child_ + (v1 ? "/memory.limit_in_bytes" : "/memory.max"), limit))
            return "cannot set a memory limit in " + child_;
        if (!writeText(child_ + "/cgroup.procs", std::to_string(getpid())))
            return "cannot move this process into " + child_;
        inside_ = true;
        const auto level = std::make_unique<qz::os::LimitingLevel>();
        qz::os::findLimitingLevel("", *level, getpid());
        if (level->found != qz::os::LimitingLevel::Found::Limit) return "no limit found inside";
        const std::string directory(level->directory());
        usage = directory + (v1 ? "/memory.usage_in_bytes" : "/memory.current");
        stat = directory + "/memory.stat";
        // The library looks for the limit again at least twice a second.
        const timespec pause{0, 600'000'000};
        nanosleep(&pause, nullptr);
        return {};
    }

    std::string own_, child_, why_;
    std::vector<std::string> deep_;
    bool tried_ = false, made_ = false, inside_ = false;
};

LimitedCgroup limited;

// A row inside the limit: body runs the benchmark's loop.
template <typename Body>
void addInLimit(const char *name, Body body) {
    benchmark::RegisterBenchmark(name, [body](benchmark::State &state) {
        if (const auto &why = limited.enter(); !why.empty()) {
            state.SkipWithError(("skipped: " + why).c_str());
            return;
        }
        body(state);
    })->Unit(benchmark::kNanosecond);
}

// The first call on a thread just made, timed inside that thread, against
// a steady call on this one, in turns: the "ratio" counter is the one's
// total time over the other's.
template <typename Call>
void newThreadRatio(benchmark::State &state, Call call) {
    using Clock = std::chrono::steady_clock;
    Clock::duration first{}, steady{};
    for (auto _ : state) {
        Clock::duration taken{};
        std::thread([&taken, &call] {
            const auto start = Clock::now();
            call();
            taken = Clock::now() - start;
        }).join();
        first += taken;
        const auto start = Clock::now();
        call();
        steady += Clock::now() - start;
    }
    if (steady.count() > 0)
        state.counters["ratio"] =
            static_cast<double>(first.count()) / static_cast<double>(steady.count());
}

void limitFloor() {
    char usage[64], stat[4096];
    machineFiles();
    benchmark::DoNotOptimize(openReadClose(limited.usage.c_str(), usage, sizeof usage));
    benchmark::DoNotOptimize(openReadClose(limited.stat.c_str(), stat, sizeof stat));
}

}  // namespace

void registerMemoryInLimit() {
    auto memory = QZ_BENCH_BIND(qzGetMemorySize).fn;
    if (!memory) return;
    const auto call = [memory] { benchmark::DoNotOptimize(memory(3, 1)); };
    addInLimit("floor/meminfo+statm+usage+stat", [](benchmark::State &state) {
        for (auto _ : state) limitFloor();
    });
    addInLimit("qzGetMemorySize(in a limit)", [call](benchmark::State &state) {
        for (auto _ : state) call();
    });
    addInLimit("paired/qzGetMemorySize(in a limit) vs meminfo+statm+usage+stat",
               [call](benchmark::State &state) { pairedRatio(state, limitFloor, call); });
    addInLimit("paired/first call on a new thread vs steady (in a limit, depth 0)",
               [call](benchmark::State &state) { newThreadRatio(state, call); });
    // The same 40 levels below the limit: a find walks them all.
    addInLimit("paired/first call on a new thread vs steady (in a limit, depth 40)",
               [call](benchmark::State &state) {
                   if (const auto why = limited.goDeeper(40); !why.empty()) {
                       state.SkipWithError(("skipped: " + why).c_str());
                       return;
                   }
                   newThreadRatio(state, call);
               });
}

}  // namespace bench
