// The calling process's memory cgroup: where its limit is set, kept between
// calls by each thread, and that level's figures read on every call.
#include <time.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "memory_cgroup.h"

namespace qz::os {
namespace {

// Finding the level reads /proc/self/cgroup, the whole mount table and the
// limit file of every level; a move to another cgroup and a limit set,
// changed or removed are noticed after at most this long.
constexpr std::int64_t kRecheckNanoseconds = 500'000'000;

struct Kept {
    pid_t pid = 0;  // the process that found it; 0: nobody yet
    std::int64_t foundAt = 0;
    LimitingLevel level;
};

// Each thread keeps its own: no lock, nothing shared to race on or for a
// fork child to wait on, and freed when the thread ends.
thread_local std::unique_ptr<Kept> kept;

std::int64_t coarseNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The thread's kept level, found again when asked, when it is old, or when
// the process is not the one that found it; nullptr without memory for it.
LimitingLevel *keptLevel(bool findAgain) {
    if (!kept) kept.reset(new (std::nothrow) Kept);
    if (!kept) return nullptr;
    const std::int64_t now = coarseNow();
    const pid_t pid = getpid();  // not cached by the C library: right in any fork child
    if (findAgain || kept->pid != pid || now - kept->foundAt >= kRecheckNanoseconds) {
        findLimitingLevel("", kept->level);
        kept->pid = pid;
        kept->foundAt = now;
    }
    return &kept->level;
}

}  // namespace

bool limitToOwnCgroup(MEMORYSTATUSEX &status) {
    const bool machineHasSwap = status.ullTotalPageFile > status.ullTotalPhys;
    // A level whose files are gone was removed: the process is elsewhere now.
    for (const bool findAgain : {false, true}) {
        LimitingLevel *level = keptLevel(findAgain);
        if (level == nullptr || level->found == LimitingLevel::Found::Unreadable) return false;
        if (level->found == LimitingLevel::Found::None || level->limit >= status.ullTotalPhys)
            return true;
        if (const auto memory = readLimitingLevel(*level, machineHasSwap)) {
            status = limitedMemoryStatus(status, *memory);
            return true;
        }
    }
    return false;
}

}  // namespace qz::os
