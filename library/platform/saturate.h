// Arithmetic that stops at the end of its range instead of wrapping: for
// figures summed and scaled from the kernel's counters, and for results,
// which cross the interface as signed 32-bit integers, so that a figure too
// large comes back as the largest one that fits.
#pragma once

#include <cstdint>
#include <limits>

namespace qz {

constexpr std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

constexpr std::uint64_t saturatingSubtract(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

constexpr std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

constexpr std::int32_t saturate(std::uint64_t value) {
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    return value > static_cast<std::uint64_t>(max) ? max : static_cast<std::int32_t>(value);
}

constexpr std::int32_t saturate(std::int64_t value) {
    return value < 0 ? 0 : saturate(static_cast<std::uint64_t>(value));
}

}  // namespace qz
