// The record a caller lends to qzGetMemoryStatus, qzGetSystemTimes and
// qzGetCounter, and the one way each is handed back.
//
// The caller says how large its record is in the first field. A null
// pointer or a size smaller than this version's record is refused before
// anything is written. A larger size is a caller built against a newer
// header: what this version knows is filled and the rest, up to size,
// zeroed. A size past any record the interface could grow to is not a
// newer header but a field never set, and is refused like a small one:
// zeroing up to it would write across whatever lies beyond the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qz {

inline constexpr std::uint32_t kLargestCallerRecord = 4096;

// Reads the size, asks fill for the figures, and writes the record back in
// one copy. fill starts from an all-zero record and returns whether the
// system answered; when it did not, every field but size comes back zero.
template <typename Record, typename Fill>
std::int32_t fillCallerRecord(Record *to, Fill fill) {
    static_assert(std::is_trivially_copyable_v<Record>);
    static_assert(offsetof(Record, size) == 0 && sizeof(Record) <= kLargestCallerRecord);
    if (to == nullptr) return 0;
    std::uint32_t size = 0;
    std::memcpy(&size, to, sizeof size);
    if (size < sizeof(Record) || size > kLargestCallerRecord) return 0;

    Record record{};
    const bool ok = fill(record);
    if (!ok) record = Record{};
    record.size = size;
    auto *bytes = reinterpret_cast<unsigned char *>(to);
    std::memcpy(bytes, &record, sizeof record);
    std::memset(bytes + sizeof record, 0, size - sizeof record);
    return ok ? 1 : 0;
}

}  // namespace qz
