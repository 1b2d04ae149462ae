// The priority and cursor functions against the scripted layer: which
// services they call, in which order, with what, and what they return.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "qztalvex.h"

namespace {

using PriorityFn = std::int32_t (*)(std::int32_t);
using Calls = std::vector<std::string>;

// One priority export under test, paired with the class value its SetPriorityClass record must
// show, written as the hex text the scripted layer records.
struct Export {
    const char *name;
    PriorityFn fn;
    const char *classValue;
};

// Each case in the table-driven test below runs against all four exports. A fault in only one of
// them is reported with that export's name.
const Export kExports[] = {
    {"qzSetPriorityReal", qzSetPriorityReal, "0x100"},
    {"qzSetPriorityHigh", qzSetPriorityHigh, "0x80"},
    {"qzSetPriorityNormal", qzSetPriorityNormal, "0x20"},
    {"qzSetPriorityIdle", qzSetPriorityIdle, "0x40"},
};

// The first two records and the last record of every priority call. user32 is loaded and searched
// for the window routine, then freed again, whatever happened in between. FreeLibrary must name
// the same module value that appears in the lookup.
const std::string kLoad = "LoadLibraryA user32";
const std::string kLookup = "GetProcAddress module=0x75a00000 GetWindowThreadProcessId";
const std::string kFree = "FreeLibrary module=0x75a00000";

// The whole sequence of one priority call that found the window routine:
// the owner opened by the id the routine left, its class set, everything
// released.
Calls fullCall(const Export &e, const std::string &pid, const std::string &process) {
    // The vectors are compared element by element in order, so this fixes the sequence. The
    // process handle is closed only after SetPriorityClass, and FreeLibrary comes after everything
    // else.
    return {
        kLoad,
        kLookup,
        "GetWindowThreadProcessId window=0x1a00007",
        "OpenProcess access=0x200 inherit=0 pid=" + pid,
        "SetPriorityClass process=" + process + " class=" + e.classValue,
        "CloseHandle process=" + process,
        kFree,
    };
}

TEST(Priority, CallsAndResultForEachScriptedLayer) {
    struct Case {
        const char *what;
        // script adjusts the freshly reset fake before the call. calls builds the expected record
        // list for the export being run.
        void (*script)(fake::PriorityScript &);
        std::int32_t result;
        Calls (*calls)(const Export &);
    };
    const Case cases[] = {
        {"routine not found: 0 after one load and release",
         [](fake::PriorityScript &s) { s.routineFound = false; }, 0,
         [](const Export &) {
             // Without the routine there is no window query and no OpenProcess, only the load, the
             // lookup and the release.
             return Calls{kLoad, kLookup, kFree};
         }},
        {"owner opened for setting its class, then everything released",
         [](fake::PriorityScript &) {}, TRUE,
         [](const Export &e) { return fullCall(e, "4242", "0x1c4"); }},
        {"the change refused: 0, still closed and released",
         [](fake::PriorityScript &s) { s.setResult = FALSE; }, 0,
         [](const Export &e) { return fullCall(e, "4242", "0x1c4"); }},
        {"any non-zero is success, passed on as it came",
         [](fake::PriorityScript &s) { s.setResult = 7; }, 7,
         [](const Export &e) { return fullCall(e, "4242", "0x1c4"); }},
        {"nothing stored: process 0 opened, and the call fails",
         [](fake::PriorityScript &s) { s.routineStores = false; }, 0,
         [](const Export &e) { return fullCall(e, "0", "(nil)"); }},
    };
    for (const auto &c : cases)
        for (const auto &e : kExports) {
            // Resetting before each export and case keeps one call's records from piling onto the
            // next call's list.
            fake::priority = {};
            c.script(fake::priority);
            // 0x1a00007 is the window value that fullCall expects to reach
            // GetWindowThreadProcessId.
            EXPECT_EQ(e.fn(0x1a00007), c.result) << e.name << ": " << c.what;
            EXPECT_EQ(fake::priority.calls, c.calls(e)) << e.name << ": " << c.what;
        }
}

// The int32 window is sign-extended into the pointer-sized handle. For example, -2 becomes
// 0xfffffffffffffffe in a 64-bit build and 0xfffffffe in a 32-bit one, while INT32_MAX stays
// 0x7fffffff.
TEST(Priority, WindowValueWidensWithItsSign) {
    struct Case {
        std::int32_t window;
        const char *handle;
    };
    const Case cases[] = {{0, "(nil)"},
                          {INT32_MAX, "0x7fffffff"},
                          {-2, sizeof(void *) == 8 ? "0xfffffffffffffffe" : "0xfffffffe"}};
    for (const auto &c : cases) {
        fake::priority = {};
        qzSetPriorityIdle(c.window);
        // The size is asserted first so that calls[2] is in range. Seven records means the whole
        // sequence ran.
        ASSERT_EQ(fake::priority.calls.size(), 7u);
        EXPECT_EQ(fake::priority.calls[2],
                  std::string("GetWindowThreadProcessId window=") + c.handle);
    }
}

// Starting from -3, the count moves -2, -1, -2, -1. Flags 1, 5 and -1 each raise it by one and 0
// lowers it, going by how the fake is scripted. flags shows that every value is passed on
// unchanged rather than turned into 0 or 1.
TEST(Cursor, PassesTheFlagAndReturnsTheCountUnchanged) {
    fake::cursor = {};
    fake::cursor.count = -3;
    EXPECT_EQ(qzShowCursor(1), -2);
    EXPECT_EQ(qzShowCursor(5), -1);
    EXPECT_EQ(qzShowCursor(0), -2);
    EXPECT_EQ(qzShowCursor(-1), -1);
    EXPECT_EQ(fake::cursor.flags, (std::vector<BOOL>{1, 5, 0, -1}));
}

}  // namespace
