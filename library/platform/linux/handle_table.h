// One table of handles for every kind of object the layer hands out (open
// registry keys, process handles).
//
// A handle is a slot's index and the slot's generation at opening, packed
// as generation << 10 | slot << 2: a multiple of four, never 0, below 2^30
// (clear of the registry's predefined roots at 0x80000000 and up). It is
// checked without ever being followed as a pointer, so a closed, stale,
// forged or foreign handle is refused, never a crash, and a slot opened
// again later does not answer to an old handle.
//
// Each slot's state is one atomic word: its generation, how many calls are
// using its object, and whether it is open. Opening, using and closing take
// no lock (a fork in the middle of one leaves nothing held) and allocate
// nothing. Closing a handle while another thread uses it is allowed: the
// object is released by whichever of them finishes last, and only then is
// the slot free again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace qz::os {

// Object: default-constructible and copyable, with release() to give back
// what it holds when its handle is closed.
template <typename Object>
class HandleTable {
  public:
    // The handle of a new entry holding object, or 0 when every slot is
    // taken (object is then left as it was, for the caller to release).
    std::uintptr_t open(const Object &object) {
        const std::uint32_t start = next_.fetch_add(1, std::memory_order_relaxed);
        for (std::uint32_t i = 0; i < kSlots; ++i) {
            const std::uint32_t slot = (start + i) % kSlots;
            std::uint32_t word = words_[slot].load(std::memory_order_acquire);
            while ((word & (kOpen | kUsers)) == 0) {
                const std::uint32_t generation = generationOf(word) % kGenerations + 1;
                // Held by us alone, not yet open, while the object goes in.
                if (words_[slot].compare_exchange_weak(word,
                                                       generation << kGenerationShift | kOneUser,
                                                       std::memory_order_acquire)) {
                    objects_[slot] = object;
                    words_[slot].store(generation << kGenerationShift | kOpen,
                                       std::memory_order_release);
                    return std::uintptr_t{generation} << 10 | std::uintptr_t{slot} << 2;
                }
            }
        }
        return 0;
    }

    // Calls use(object) for the object handle names, if it is open; false
    // if it names none. The object stays valid throughout, whoever closes
    // the handle meanwhile.
    template <typename Use>
    bool use(std::uintptr_t handle, Use &&use) {
        const auto slot = take(handle, false);
        if (!slot) return false;
        std::forward<Use>(use)(objects_[*slot]);
        drop(*slot);
        return true;
    }

    bool isOpen(std::uintptr_t handle) {
        return use(handle, [](const Object &) {});
    }

    // Closes the handle: false if it names nothing open.
    bool close(std::uintptr_t handle) {
        const auto slot = take(handle, true);
        if (!slot) return false;
        drop(*slot);
        return true;
    }

  private:
    static constexpr std::uint32_t kSlots = 256;
    static constexpr std::uint32_t kOpen = 1;
    static constexpr std::uint32_t kOneUser = 2;
    static constexpr std::uint32_t kUsers = 0xffe;  // bits 1 to 11
    static constexpr int kGenerationShift = 12;
    static constexpr std::uint32_t kGenerations = (1u << 20) - 1;  // 1 to 2^20 - 1

    static std::uint32_t generationOf(std::uint32_t word) { return word >> kGenerationShift; }

    // Counts one more user of the open entry handle names, and also closes
    // it if closing; the slot's index, or nothing if handle names no open
    // entry.
    std::optional<std::uint32_t> take(std::uintptr_t handle, bool closing) {
        if ((handle & 3) != 0 || handle >> 30 != 0) return std::nullopt;
        const auto slot = static_cast<std::uint32_t>(handle >> 2) % kSlots;
        const auto generation = static_cast<std::uint32_t>(handle >> 10);
        if (generation == 0) return std::nullopt;
        std::uint32_t word = words_[slot].load(std::memory_order_acquire);
        for (;;) {
            if ((word & kOpen) == 0 || generationOf(word) != generation ||
                (word & kUsers) == kUsers)
                return std::nullopt;
            const std::uint32_t taken = (closing ? word & ~kOpen : word) + kOneUser;
            if (words_[slot].compare_exchange_weak(word, taken, std::memory_order_acquire))
                return slot;
        }
    }

    // One user fewer; the last user of a closed entry releases its object
    // and only then frees the slot (the generation stays behind).
    void drop(std::uint32_t slot) {
        std::uint32_t word = words_[slot].load(std::memory_order_acquire);
        for (;;) {
            if ((word & kOpen) == 0 && (word & kUsers) == kOneUser) {
                // Nobody else can reach the object: it is closed, and the
                // slot is not free while we count as its user.
                objects_[slot].release();
                objects_[slot] = Object{};
                words_[slot].store(word - kOneUser, std::memory_order_release);
                return;
            }
            if (words_[slot].compare_exchange_weak(word, word - kOneUser,
                                                   std::memory_order_acq_rel))
                return;
        }
    }

    std::atomic<std::uint32_t> words_[kSlots] = {};
    Object objects_[kSlots] = {};
    std::atomic<std::uint32_t> next_{0};
};

}  // namespace qz::os
