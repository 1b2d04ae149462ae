// The priority call and the pointer's hide+show pair from hosts of
// different sizes (the benchmark process itself with 2 GiB and 6 GiB more
// resident, made before each repetition and given back after it), against
// the floor of every such call: the helper program's own exec, dynamic
// linking and connection to the server, timed alone.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "table.h"

extern char **environ;

namespace bench {

namespace {

// Memory of the host's own, resident for as long as it lives.
class Resident {
  public:
    explicit Resident(std::size_t size) : size_(size) {
        if (size_ == 0) return;
        memory_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory_ == MAP_FAILED) memory_ = nullptr;
    }
    ~Resident() {
        if (memory_) munmap(memory_, size_);
    }
    Resident(const Resident &) = delete;
    Resident &operator=(const Resident &) = delete;
    bool ok() const { return size_ == 0 || memory_ != nullptr; }

  private:
    std::size_t size_;
    void *memory_ = nullptr;
};

// The helper asked nothing: it connects, finds its channel closed, leaves.
void helperAlone() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    char name[] = "qztalvex-x11", mode[] = "owner", window[] = "1";
    char *argv[] = {name, mode, window, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, QZ_HELPER_FILE, &actions, nullptr, argv, environ) == 0) {
        close(pair[1]);
        close(pair[0]);
        waitpid(pid, nullptr, 0);
    } else {
        close(pair[0]);
        close(pair[1]);
    }
    posix_spawn_file_actions_destroy(&actions);
}

constexpr std::size_t kGiB = std::size_t{1} << 30;

}  // namespace

void registerHostSizes(std::int32_t window, std::int32_t (*normal)(std::int32_t),
                       std::int32_t (*cursor)(std::int32_t)) {
    if (window == 0) return;
    benchmark::RegisterBenchmark("floor/helper exec+link+connect", [](benchmark::State &state) {
        for (auto _ : state) helperAlone();
    })->Unit(benchmark::kNanosecond);
    for (const int gib : {2, 6}) {
        const std::string host = ", " + std::to_string(gib) + " GiB host)";
        const std::size_t size = static_cast<std::size_t>(gib) * kGiB;
        if (normal)
            benchmark::RegisterBenchmark(("qzSetPriorityNormal(own window, X" + host).c_str(),
                                         [normal, window, size](benchmark::State &state) {
                                             const Resident resident(size);
                                             if (!resident.ok()) state.SkipWithError("no memory");
                                             for (auto _ : state)
                                                 benchmark::DoNotOptimize(normal(window));
                                         })
                ->Unit(benchmark::kNanosecond);
        if (cursor)
            benchmark::RegisterBenchmark(("qzShowCursor hide+show(X" + host).c_str(),
                                         [cursor, size](benchmark::State &state) {
                                             const Resident resident(size);
                                             if (!resident.ok()) state.SkipWithError("no memory");
                                             for (auto _ : state) {
                                                 benchmark::DoNotOptimize(cursor(0));
                                                 benchmark::DoNotOptimize(cursor(1));
                                             }
                                         })
                ->Unit(benchmark::kNanosecond);
    }
}

}  // namespace bench
