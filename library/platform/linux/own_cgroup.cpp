// The calling process's memory cgroup: its place kept between calls, its
// figures read on every call.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "memory_cgroup.h"

namespace qz::os {
namespace {

// Finding the place reads /proc/self/cgroup and the whole mount table; a
// process moved to another cgroup is noticed after at most this long.
constexpr std::int64_t kRecheckNanoseconds = 500'000'000;

struct Snapshot {
    pid_t pid = 0;  // the process that found it; 0: nobody yet
    std::int64_t foundAt = 0;
    bool found = false;
    CgroupPlace place;  // its directory text last, so a copy can stop where the text ends
};
static_assert(std::is_trivially_copyable_v<Snapshot>);

// The one snapshot of the process, published with a sequence count:
// readers copy it without a lock and keep the copy only if no writer was at
// work meanwhile; writers take turns, and one that finds another at work
// does not wait but leaves its fresh copy unpublished. (In a fork child the
// writer's lock may be held by a thread that no longer exists: nothing ever
// waits on it.) Every byte is an atomic word, so a copy that races a writer
// is discarded, never undefined. A word stored by a writer at work is read
// with acquire, so the count read after it shows that writer's start.
class SnapshotStore {
  public:
    bool read(Snapshot &out) const {
        const auto before = sequence_.load(std::memory_order_acquire);
        if (before & 1) return false;
        auto *bytes = reinterpret_cast<unsigned char *>(&out);
        copyOut(bytes, 0, kFixedBytes);
        copyOut(bytes, kFixedBytes, usedBytes(out));
        return sequence_.load(std::memory_order_relaxed) == before;
    }

    void publish(const Snapshot &in) {
        std::unique_lock lock(writer_, std::try_to_lock);
        if (!lock.owns_lock()) return;
        const auto sequence = sequence_.load(std::memory_order_relaxed);
        sequence_.store(sequence + 1, std::memory_order_relaxed);
        const auto *bytes = reinterpret_cast<const unsigned char *>(&in);
        for (std::size_t word = 0; word * 8 < usedBytes(in); ++word) {
            std::uint64_t value = 0;
            std::memcpy(&value, bytes + word * 8, std::min<std::size_t>(8, sizeof in - word * 8));
            words_[word].store(value, std::memory_order_release);
        }
        sequence_.store(sequence + 2, std::memory_order_release);
    }

  private:
    static constexpr std::size_t kFixedBytes =
        offsetof(Snapshot, place) + offsetof(CgroupPlace, directory);
    static constexpr std::size_t kWords = (sizeof(Snapshot) + 7) / 8;

    // The bytes that matter: everything up to the directory, and its text.
    static std::size_t usedBytes(const Snapshot &snapshot) {
        return kFixedBytes + std::min(snapshot.place.length, kMaxCgroupDirectory);
    }

    void copyOut(unsigned char *bytes, std::size_t from, std::size_t to) const {
        for (std::size_t word = from / 8; word * 8 < to; ++word) {
            const std::uint64_t value = words_[word].load(std::memory_order_acquire);
            std::memcpy(bytes + word * 8, &value,
                        std::min<std::size_t>(8, sizeof(Snapshot) - word * 8));
        }
    }

    std::atomic<std::uint64_t> sequence_{0};
    std::atomic<std::uint64_t> words_[kWords] = {};
    std::mutex writer_;
};

constinit SnapshotStore store;

std::int64_t coarseNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

std::optional<CgroupMemory> ownCgroupMemory(std::uint64_t memTotal, bool machineHasSwap) {
    const std::int64_t now = coarseNow();
    const pid_t pid = getpid();  // not cached by the C library: right in any fork child
    Snapshot snapshot;
    if (!store.read(snapshot) || snapshot.pid != pid ||
        now - snapshot.foundAt >= kRecheckNanoseconds) {
        snapshot.pid = pid;
        snapshot.foundAt = now;
        snapshot.found = locateMemoryCgroup("", snapshot.place);
        store.publish(snapshot);
    }
    if (!snapshot.found) return std::nullopt;
    return readCgroupMemory(snapshot.place, memTotal, machineHasSwap);
}

}  // namespace qz::os
