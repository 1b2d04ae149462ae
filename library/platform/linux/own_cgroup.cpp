// The calling process's memory cgroup: where its limit is set, kept between
// calls for the whole process, and that level's figures read on every call.
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <new>

#include "memory_cgroup.h"

namespace qz::os {
namespace {

// Finding the level reads /proc/self/cgroup, the whole mount table and the
// limit files of every level; a move to another cgroup and a limit set,
// changed or removed are noticed after at most this long.
constexpr std::int64_t kRecheckNanoseconds = 500'000'000;

// A level found, and when.
struct Slot {
    std::atomic<int> readers{0};  // threads reading it now
    std::int64_t foundAt = 0;
    pid_t pid = 0;  // the process that found it, where forks are not seen otherwise
    LimitingLevel level;
};

// What the process keeps. Readers take no lock: a reader counts itself in
// on the slot it finds current and checks that it still is; the one thread
// finding the level at a time (whoever holds finding) writes a slot nobody
// reads and that is not current, then makes it current. A thread that finds
// the finder busy reads the slot it has, or finds for itself without
// keeping.
//
// The whole of it lies in memory that a fork child gets as zeros (the
// kernel's wipe-on-fork, whatever made the child): in a child nothing is
// kept, nobody is finding and nobody reading, even where a thread of the
// parent was in the middle of either. Where the kernel cannot do that
// (before Linux 4.14), a slot found by another process is not used.
struct Kept {
    std::atomic<int> current{0};  // the slot in use, counted from 1; 0: none yet
    std::atomic<bool> finding{false};
    Slot slots[3];
};

constexpr std::size_t kKeptSize = (sizeof(Kept) + 4095) & ~std::size_t{4095};

std::atomic<Kept *> keptRegion{nullptr};
std::atomic<bool> childrenSeeZeros{false};
// Calls using the region now, and whether the library is going (unloaded,
// or the process exiting, which runs the same destructors).
std::atomic<int> callsInside{0};
std::atomic<bool> going{false};

// The region, made at the first call; nullptr without memory for it, and
// once the library is going.
Kept *kept() {
    if (going.load(std::memory_order_seq_cst)) return nullptr;
    if (Kept *region = keptRegion.load(std::memory_order_seq_cst)) return region;
    void *memory =
        mmap(nullptr, kKeptSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
#ifdef MADV_WIPEONFORK
    const bool wipes = madvise(memory, kKeptSize, MADV_WIPEONFORK) == 0;
#else
    const bool wipes = false;
#endif
    Kept *made = new (memory) Kept;
    Kept *expected = nullptr;
    if (!keptRegion.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        munmap(memory, kKeptSize);  // another thread's came first
        return expected;
    }
    childrenSeeZeros.store(wipes, std::memory_order_relaxed);
    return made;
}

// A call's use of the region, counted so that it is never unmapped under a
// call: a thread still asking while the process exits (and runs this
// library's destructors) finds the region there, or none.
class RegionUse {
  public:
    RegionUse() {
        callsInside.fetch_add(1, std::memory_order_seq_cst);
        region_ = kept();
    }
    ~RegionUse() { callsInside.fetch_sub(1, std::memory_order_release); }
    RegionUse(const RegionUse &) = delete;
    RegionUse &operator=(const RegionUse &) = delete;
    Kept *get() const { return region_; }

  private:
    Kept *region_ = nullptr;
};

// Given back when the library is unloaded, unless a call is using it (only
// a thread asking while the process exits can be). Nothing in Kept needs
// its destructor run.
struct Unmap {
    ~Unmap() {
        going.store(true, std::memory_order_seq_cst);
        Kept *region = keptRegion.exchange(nullptr, std::memory_order_seq_cst);
        if (region != nullptr && callsInside.load(std::memory_order_seq_cst) == 0)
            munmap(region, kKeptSize);
    }
} unmapAtUnload;

std::int64_t coarseNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// What reading a level gave.
enum class Told { Yes, No, LevelGone };

Told tell(const LimitingLevel &level, MEMORYSTATUSEX &status) {
    if (level.found == LimitingLevel::Found::Unreadable ||
        level.found == LimitingLevel::Found::Unseen)
        return Told::No;
    if (level.found == LimitingLevel::Found::None || level.limit >= status.ullTotalPhys)
        return Told::Yes;
    const bool machineHasSwap = status.ullTotalPageFile > status.ullTotalPhys;
    const auto memory = readLimitingLevel(level, machineHasSwap);
    if (!memory) return Told::LevelGone;
    status = limitedMemoryStatus(status, *memory);
    return Told::Yes;
}

// A reader's hold on the current slot, if one is there, fresh and this
// process's.
class Hold {
  public:
    Hold(Kept &kept, std::int64_t now) {
        // A slot made current again while it is being checked is checked once more.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const int current = kept.current.load(std::memory_order_seq_cst);
            if (current == 0) return;
            Slot &slot = kept.slots[current - 1];
            slot.readers.fetch_add(1, std::memory_order_seq_cst);
            if (kept.current.load(std::memory_order_seq_cst) != current) {
                slot.readers.fetch_sub(1, std::memory_order_release);
                continue;
            }
            slot_ = &slot;
            fresh_ = now - slot.foundAt < kRecheckNanoseconds;
            if (!childrenSeeZeros.load(std::memory_order_relaxed) && slot.pid != getpid())
                release();
            return;
        }
    }
    ~Hold() { release(); }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    const Slot *slot() const { return slot_; }
    bool fresh() const { return slot_ != nullptr && fresh_; }
    void release() {
        if (slot_ != nullptr) slot_->readers.fetch_sub(1, std::memory_order_release);
        slot_ = nullptr;
    }

  private:
    Slot *slot_ = nullptr;
    bool fresh_ = false;
};

// Finds the level and tells status from it, keeping it for the process
// where the finder is free and a slot is.
Told findAndTell(Kept *kept, std::int64_t now, MEMORYSTATUSEX &status) {
    if (kept != nullptr && !kept->finding.exchange(true, std::memory_order_acquire)) {
        const int current = kept->current.load(std::memory_order_seq_cst);
        for (int index = 0; index < 3; ++index) {
            Slot &slot = kept->slots[index];
            if (index + 1 == current || slot.readers.load(std::memory_order_seq_cst) != 0) continue;
            slot.pid = getpid();
            findLimitingLevel("", slot.level, slot.pid);
            if (slot.level.unsettled) {
                // Not kept: the next call finds again.
                const Told told = tell(slot.level, status);
                kept->finding.store(false, std::memory_order_release);
                return told;
            }
            slot.foundAt = now;
            kept->current.store(index + 1, std::memory_order_seq_cst);
            kept->finding.store(false, std::memory_order_release);
            Hold hold(*kept, now);
            // A newer find may have come between: that one is as good.
            if (hold.slot() != nullptr) return tell(hold.slot()->level, status);
            return Told::No;
        }
        kept->finding.store(false, std::memory_order_release);
    }
    const std::unique_ptr<LimitingLevel> level(new (std::nothrow) LimitingLevel);
    if (!level) return Told::No;
    findLimitingLevel("", *level, getpid());
    return tell(*level, status);
}

}  // namespace

bool limitToOwnCgroup(MEMORYSTATUSEX &status) {
    const MEMORYSTATUSEX machine = status;
    const RegionUse use;
    Kept *region = use.get();
    const std::int64_t now = coarseNow();
    if (region != nullptr) {
        Hold hold(*region, now);
        // Stale, it still serves while another thread finds it again.
        const bool findNow = !hold.fresh() && (hold.slot() == nullptr ||
                                               !region->finding.load(std::memory_order_relaxed));
        if (!findNow) {
            const Told told = tell(hold.slot()->level, status);
            if (told != Told::LevelGone) return told == Told::Yes;
        }
    }
    // None kept, an old one, or one whose level is gone (the process moved
    // and its old cgroup was removed): found again at once, and a few times
    // more while the one found is gone too by the time it is read.
    for (int attempt = 0; attempt < 4; ++attempt) {
        status = machine;
        const Told told = findAndTell(region, now, status);
        if (told != Told::LevelGone) return told == Told::Yes;
    }
    return false;
}

}  // namespace qz::os
