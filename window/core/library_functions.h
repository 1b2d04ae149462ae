// The eleven library functions the window calls, in one table: each row
// gives the name it is bound by, and its type comes from the library's own
// header (calling convention included), never written out again.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "qztalvex.h"

// One row per function: row(name).
// clang-format off
#define QZ_WINDOW_FUNCTIONS(row) \
    row(qzGetMemorySize)         \
    row(qzGetIdleTime)           \
    row(qzGetKernelTime)         \
    row(qzGetUserTime)           \
    row(qzFrequencyCounter)      \
    row(qzHighCounterStart)      \
    row(qzHighCounterEnd)        \
    row(qzProcessorName)         \
    row(qzProcessorVendor)       \
    row(qzProcessorIdentifier)   \
    row(qzProcSpeed)
// clang-format on

namespace talvex {

// A function by its place in the table.
enum class LibraryFunction : std::size_t {
#define QZ_ROW(name) name,
    QZ_WINDOW_FUNCTIONS(QZ_ROW)
#undef QZ_ROW
};

inline constexpr std::array kLibraryFunctionNames = {
#define QZ_ROW(name) std::string_view(#name),
    QZ_WINDOW_FUNCTIONS(QZ_ROW)
#undef QZ_ROW
};
static_assert(kLibraryFunctionNames.size() == 11, "the window calls eleven of the sixteen exports");

constexpr std::string_view exportName(LibraryFunction function) {
    return kLibraryFunctionNames[std::size_t(function)];
}

// The pointer type of a function, as the header declares it.
template <LibraryFunction>
struct LibraryFunctionType;
#define QZ_ROW(name)                                    \
    template <>                                         \
    struct LibraryFunctionType<LibraryFunction::name> { \
        using type = decltype(&::name);                 \
    };
QZ_WINDOW_FUNCTIONS(QZ_ROW)
#undef QZ_ROW

}  // namespace talvex
