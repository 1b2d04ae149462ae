#include "meminfo.h"

#include <array>

#include "saturate.h"
#include "text.h"

namespace qz::os {
namespace {

struct Wanted {
    std::string_view key;
    std::uint64_t MemInfo::*field;
};

constexpr Wanted kWanted[] = {
    {"MemTotal", &MemInfo::total},      {"MemFree", &MemInfo::free},
    {"Buffers", &MemInfo::buffers},     {"Cached", &MemInfo::cached},
    {"SwapTotal", &MemInfo::swapTotal}, {"SwapFree", &MemInfo::swapFree},
};

constexpr std::string_view kAvailable = "MemAvailable";

// The letters a wanted key starts with. A line starting with any other
// holds nothing wanted and is passed over without being split, which is
// most of what parsing costs.
constexpr auto kFirstLetters = [] {
    std::array<bool, 256> letters{};
    for (const auto &wanted : kWanted) letters[static_cast<unsigned char>(wanted.key[0])] = true;
    letters[static_cast<unsigned char>(kAvailable[0])] = true;
    return letters;
}();

// "<number> kB" in bytes; anything else on a line we rely on is garbage.
std::optional<std::uint64_t> kilobytes(std::string_view value) {
    const auto number = takeDecimal(value);
    if (!number || value != " kB" || *number > UINT64_MAX / 1024) return std::nullopt;
    return *number * 1024;
}

}  // namespace

std::optional<MemInfo> parseMeminfo(std::string_view text) {
    MemInfo info;
    unsigned seen = 0;
    while (const auto line = nextLine(text)) {
        if (line->empty() || !kFirstLetters[static_cast<unsigned char>(line->front())]) continue;
        const auto field = splitField(*line);
        if (!field) continue;
        if (field->key == kAvailable) {
            info.available = kilobytes(field->value);
            if (!info.available) return std::nullopt;
            continue;
        }
        for (unsigned i = 0; i < std::size(kWanted); ++i) {
            if (field->key != kWanted[i].key) continue;
            const auto bytes = kilobytes(field->value);
            if (!bytes) return std::nullopt;
            info.*kWanted[i].field = *bytes;
            seen |= 1u << i;
        }
        // Everything wanted stands in the first lines; the rest of the file
        // is not ours to judge.
        if (seen == (1u << std::size(kWanted)) - 1 && info.available) break;
    }
    if (seen != (1u << std::size(kWanted)) - 1 || info.total == 0) return std::nullopt;
    return info;
}

std::optional<std::uint64_t> parseStatmPages(std::string_view text) {
    const auto pages = takeDecimal(text);
    if (!pages || text.empty() || (text.front() != ' ' && text.front() != '\n'))
        return std::nullopt;
    return pages;
}

DWORD memoryLoad(std::uint64_t total, std::uint64_t available) {
    if (total == 0) return 100;
    // (used * 100 + total / 2) / total in 64-bit steps: the quotient, then
    // the remainder (exact in wrapping arithmetic, being below total),
    // rounded up from half of total.
    const std::uint64_t used = qz::saturatingSubtract(total, available);
    const std::uint64_t percent = qz::saturatingMultiplyDivide(used, 100, total);
    const std::uint64_t remainder = used * 100 - percent * total;
    return static_cast<DWORD>(percent + (remainder >= total - total / 2 ? 1 : 0));
}

MEMORYSTATUSEX memoryStatus(const MemInfo &info, std::uint64_t addressSpace,
                            std::uint64_t virtualPages, std::uint64_t pageSize) {
    // MemAvailable is the kernel's own estimate of what can be had without
    // swapping; older kernels (and some emulation layers that report 0)
    // leave the classic sum as the nearest thing.
    std::uint64_t available = info.available.value_or(0);
    if (available == 0)
        available = qz::saturatingAdd(qz::saturatingAdd(info.free, info.buffers), info.cached);
    if (available > info.total) available = info.total;

    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    status.dwMemoryLoad = memoryLoad(info.total, available);
    status.ullTotalPhys = info.total;
    status.ullAvailPhys = available;
    status.ullTotalPageFile = qz::saturatingAdd(info.total, info.swapTotal);
    status.ullAvailPageFile = qz::saturatingAdd(available, info.swapFree);
    status.ullTotalVirtual = addressSpace;
    status.ullAvailVirtual =
        qz::saturatingSubtract(addressSpace, qz::saturatingMultiply(virtualPages, pageSize));
    return status;
}

}  // namespace qz::os
