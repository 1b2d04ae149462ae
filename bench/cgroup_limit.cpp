// The memory figures against the machine's own, outside and inside a
// memory cgroup limit: the machine-only call of the layer is the reference,
// and the export runs once where it is and once from a child cgroup with a
// limit that this run makes for itself (half the machine's memory), where
// the machine lets it.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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

// A child of this process's memory cgroup with a limit, which the process
// enters for the rows that need it and leaves at the end of the run.
class LimitedCgroup {
  public:
    // Why the rows inside a limit cannot run here; empty once inside.
    std::string enter() {
        qz::os::CgroupPlace place;
        if (!qz::os::locateMemoryCgroup("", place)) return "no memory cgroup of ours to limit";
        MEMORYSTATUSEX machine{};
        if (!qz::os::machineMemoryStatus(&machine)) return "no machine figures";
        own_ = std::string(place.path());
        child_ = own_ + "/qz-bench-" + std::to_string(getpid());
        if (mkdir(child_.c_str(), 0755) != 0) return "cannot make a cgroup under " + own_;
        made_ = true;
        const bool v1 = place.version == qz::os::CgroupVersion::V1;
        const std::string limit = std::to_string(machine.ullTotalPhys / 2);
        if (!writeText(child_ + (v1 ? "/memory.limit_in_bytes" : "/memory.max"), limit))
            return "cannot set a memory limit in " + child_;
        if (!writeText(child_ + "/cgroup.procs", std::to_string(getpid())))
            return "cannot move this process into " + child_;
        inside_ = true;
        // The library looks for the process's cgroup again at least twice a second.
        const timespec pause{0, 600'000'000};
        nanosleep(&pause, nullptr);
        return {};
    }

    ~LimitedCgroup() {
        if (inside_) writeText(own_ + "/cgroup.procs", std::to_string(getpid()));
        if (made_) rmdir(child_.c_str());
    }

  private:
    std::string own_, child_;
    bool made_ = false, inside_ = false;
};

LimitedCgroup limited;

}  // namespace

void registerMemoryInLimit() {
    auto memory = QZ_BENCH_BIND(qzGetMemorySize).fn;
    if (!memory) return;
    benchmark::RegisterBenchmark("qzGetMemorySize(in a limit)", [memory](benchmark::State &state) {
        static const std::string why = limited.enter();
        if (!why.empty()) {
            state.SkipWithError(("skipped: " + why).c_str());
            return;
        }
        for (auto _ : state) benchmark::DoNotOptimize(memory(3, 1));
    })->Unit(benchmark::kNanosecond);
}

}  // namespace bench
