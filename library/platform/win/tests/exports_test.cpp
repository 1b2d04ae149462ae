// Every export reachable by its plain name and by its ordinal, both giving
// the same function.
#include "exports.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bound_library.h"

namespace {

TEST(Exports, LibraryFoundByItsNameAlone) {
    ASSERT_NE(qzwin::library(), nullptr) << "LoadLibraryA(\"qztalvex\") failed: " << GetLastError();
    char path[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameA(qzwin::library(), path, MAX_PATH), 0u);
    const std::size_t length = std::strlen(path);
    // Twelve is the length of "qztalvex.dll", so the check keeps the pointer below inside the
    // path; the case-blind compare accepts the file from whatever directory it was loaded.
    ASSERT_GE(length, 12u);
    EXPECT_STRCASEEQ(path + length - 12, "qztalvex.dll") << path;
}

TEST(Exports, EachNameAndItsOrdinalBindTheSameFunction) {
    ASSERT_NE(qzwin::library(), nullptr);
    for (const auto &e : qzwin::kExports) {
        const FARPROC byName = GetProcAddress(qzwin::library(), e.name);
        // MAKEINTRESOURCEA turns the ordinal into a pointer-sized value with its high bits zero,
        // which GetProcAddress takes as an ordinal rather than a name.
        const FARPROC byOrdinal = GetProcAddress(qzwin::library(), MAKEINTRESOURCEA(e.ordinal));
        EXPECT_NE(byName, nullptr) << e.name;
        // A missing ordinal gives null, which differs from a found name, so this also catches an
        // absent ordinal.
        EXPECT_EQ(byName, byOrdinal) << e.name << " is not ordinal " << e.ordinal;
    }
}

TEST(Exports, NothingBeyondTheTable) {
    ASSERT_NE(qzwin::library(), nullptr);
    // These are the decorated forms of export names, the entry point, and a name whose case
    // differs from a real export.
    for (const char *name :
         {"qzGetMemorySize@8", "_qzGetMemorySize@8", "_qzGetMemorySize", "qzGetCounter@4",
          "_qzGetMemoryStatus@4", "DllMain", "qzShowcursor"})
        EXPECT_EQ(GetProcAddress(qzwin::library(), name), nullptr) << name;
    // Twenty is the first ordinal past the nineteen in kExports.
    EXPECT_EQ(GetProcAddress(qzwin::library(), MAKEINTRESOURCEA(20)), nullptr);
}

}  // namespace
