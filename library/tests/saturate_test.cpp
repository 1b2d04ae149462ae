// Saturating arithmetic in 64-bit steps: the kernel's counters scaled to the
// platform's units at the ends of their range, on targets with and without
// a wider integer.
#include "saturate.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "meminfo.h"

namespace {

constexpr std::uint64_t kMax = UINT64_MAX;

struct MultiplyDivide {
    std::uint64_t a, b, divisor, expected;
};

// Each expected quotient was worked out with integers of unbounded width.
constexpr MultiplyDivide kMultiplyDivide[] = {
    {0, 0, 1, 0},
    {1, 1, kMax, 0},
    {kMax, 1, 1, kMax},
    {kMax, kMax, kMax, kMax},
    {kMax, kMax, 1, kMax},
    {kMax, kMax - 1, kMax, kMax - 1},
    {kMax - 1, kMax, kMax, kMax - 1},
    {kMax / 2, 3, kMax, 1},
    // Clock ticks to 100-ns intervals, around the last figure that fits.
    {1844674407370, 10'000'000, 100, 184467440737000000},
    {184467440737095, 10'000'000, 100, 18446744073709500000u},
    {184467440737096, 10'000'000, 100, kMax},
    {kMax, 10'000'000, 100, kMax},
    {kMax, 10'000'000, 10'000'000, kMax},
    {kMax, 10'000'000, kMax, 10'000'000},
    // Products beyond 64 bits whose quotients fit.
    {kMax, 10'000'000, 1'000'000'000, 184467440737095516},
    {9876543210987654321u, 10'000'000, 1'000'000'007, 98765431418518523},
    {kMax, 100, 101, 18264103043276783777u},
    {kMax / 3, 10'000'000, kMax / 7, 23333333},
    {kMax, 10'000'000, 9223372036854788153u, 19999999},
    // A bit shifted out of the remainder in the long division.
    {std::uint64_t{1} << 63, 2, (std::uint64_t{1} << 63) + 1, 1},
    {std::uint64_t{1} << 63, 2, std::uint64_t{1} << 63, 2},
    {std::uint64_t{1} << 32, std::uint64_t{1} << 32, (std::uint64_t{1} << 32) + 1, 0xffff'ffff},
};

TEST(Saturate, MultiplyDivideIsExactOrTheLargestFigure) {
    for (const auto &c : kMultiplyDivide)
        EXPECT_EQ(qz::saturatingMultiplyDivide(c.a, c.b, c.divisor), c.expected)
            << c.a << " * " << c.b << " / " << c.divisor;
}

#ifdef __SIZEOF_INT128__
// Where the compiler has a 128-bit integer, it checks a spread of figures
// over the whole range, every width of operand against every other.
TEST(Saturate, MultiplyDivideAgreesWithWideIntegers) {
    std::uint64_t figures[3 * 64];
    for (unsigned bit = 0; bit < 64; ++bit) {
        const std::uint64_t power = std::uint64_t{1} << bit;
        figures[3 * bit] = power;
        figures[3 * bit + 1] = power + (power >> 1);
        figures[3 * bit + 2] = (power << 1) - 1;  // all ones up to bit
    }
    for (const auto a : figures)
        for (const auto b : {std::uint64_t{100}, std::uint64_t{10'000'000}, a / 3 + 1})
            for (const auto divisor : figures) {
                const auto wide = static_cast<unsigned __int128>(a) * b / divisor;
                const std::uint64_t expected =
                    wide > kMax ? kMax : static_cast<std::uint64_t>(wide);
                ASSERT_EQ(qz::saturatingMultiplyDivide(a, b, divisor), expected)
                    << a << " * " << b << " / " << divisor;
            }
}
#endif

struct Load {
    std::uint64_t total, available;
    DWORD expected;
};

// (used * 100 + total / 2) / total, worked out with unbounded integers.
constexpr Load kLoads[] = {
    {0, 0, 100},
    {1, 0, 100},
    {1000, 995, 1},  // half a percent rounds up
    {1000, 996, 0},
    {200, 1, 100},
    {3, 1, 67},
    {kMax, 0, 100},
    {kMax, kMax, 0},
    {kMax, kMax - 1, 0},
    {kMax, kMax / 2, 50},
    {kMax, kMax / 2 + 1, 50},
    {kMax, kMax / 200, 100},
    {kMax - 1, (kMax - 1) / 2, 50},
    {kMax, kMax - kMax / 200, 0},
    // Remainders just at and just below half of an odd total near the top.
    {18446744073709551613u, 7101996468378177371u, 62},
    {18446744073709551613u, 11344747605331374242u, 38},
    // More available than total is none in use.
    {1000, 2000, 0},
    {1, kMax, 0},
};

TEST(Saturate, MemoryLoadRoundsToTheNearestPercentAtAnySize) {
    for (const auto &c : kLoads)
        EXPECT_EQ(qz::os::memoryLoad(c.total, c.available), c.expected)
            << c.available << " of " << c.total;
}

}  // namespace
