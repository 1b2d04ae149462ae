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

// a * b / divisor rounded down, or UINT64_MAX where that does not fit, for
// any divisor but 0. The product is carried in two 64-bit halves, as no
// wider integer exists on every target (none on 32-bit ones), and divided
// bit by bit only when it does not fit in one.
constexpr std::uint64_t saturatingMultiplyDivide(std::uint64_t a, std::uint64_t b,
                                                 std::uint64_t divisor) {
    constexpr std::uint64_t kLow = 0xffff'ffff;
    const std::uint64_t lowLow = (a & kLow) * (b & kLow), lowHigh = (a & kLow) * (b >> 32),
                        highLow = (a >> 32) * (b & kLow), highHigh = (a >> 32) * (b >> 32);
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kLow) + (highLow & kLow);
    const std::uint64_t low = (lowLow & kLow) | (middle << 32);
    const std::uint64_t high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
    if (high == 0) return low / divisor;
    if (high >= divisor) return UINT64_MAX;  // the quotient needs more than 64 bits
    // high:low divided by divisor, one bit of the quotient a step; the
    // remainder stays below the divisor, and a bit shifted out of it means
    // the true value exceeds the divisor.
    std::uint64_t remainder = high, quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((low >> bit) & 1);
        quotient <<= 1;
        if (carry || remainder >= divisor) {
            remainder -= divisor;
            quotient |= 1;
        }
    }
    return quotient;
}

constexpr std::int32_t saturate(std::uint64_t value) {
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    return value > static_cast<std::uint64_t>(max) ? max : static_cast<std::int32_t>(value);
}

constexpr std::int32_t saturate(std::int64_t value) {
    return value < 0 ? 0 : saturate(static_cast<std::uint64_t>(value));
}

}  // namespace qz
