/*
 * Holds the demonstration window's 52 controls as one constexpr table that lives for the whole
 * program, and answers three kinds of questions about it. controls() hands out the whole table,
 * which the front ends walk to build the window. findControl() looks one control up by name and
 * array index. qualifiedName() turns the same name and index pair into the text form "Label20(3)".
 * Lines come first in the table and have no tab index; every other row carries a box, a tab index
 * and a stacking position.
 */
#include "layout.h"

#include <array>

namespace talvex {
namespace {

// One-letter aliases keep each row short. Boxes are left, top, width and height in twips at 1440
// per inch, so Line1's x of 3360 is 224 pixels at 96 dots per inch. Across the 46 rows that are
// not lines, tab runs through 0 to 45 once each, with Command1 first. Across all 52 rows, stack
// runs through 1 to 52 once each. A new row needs fresh values in both sequences and a larger
// array size.
constexpr auto L = Kind::Label;
constexpr auto B = Kind::CommandButton;
constexpr auto P = Kind::PictureBox;
constexpr auto N = Kind::Line;
// Label34 is the only row that sets a colour; every other row keeps TextColour::Default.
constexpr auto Red = TextColour::Red;

// clang-format off
constexpr std::array<Control, 52> kControls{{
    // Lines.
    {.kind = N, .name = "Line1", .line = {3360, 120, 3360, 5400}, .stack = 32},
    {.kind = N, .name = "Line2", .line = {3480, 3480, 8520, 3480}, .stack = 30},
    {.kind = N, .name = "Line3", .line = {240, 6120, 8520, 6120}, .stack = 21},
    {.kind = N, .name = "Line4", .line = {8640, 120, 8640, 6960}, .stack = 14},
    {.kind = N, .name = "Line5", .line = {8760, 3480, 10800, 3480}, .stack = 10},
    {.kind = N, .name = "Line6", .line = {360, 7320, 8520, 7320}, .stack = 8},

    // Memory column.
    {.kind = L, .name = "Label14", .box = {120, 120, 2055, 495}, .tab = 9, .stack = 44,
     .caption = "If your application need to know memory size just use"},
    {.kind = L, .name = "Label17", .box = {120, 600, 1935, 375}, .tab = 10, .stack = 43, .fontPoints = 13.5,
     .caption = "qzGetMemory"},
    {.kind = L, .name = "Label13", .box = {120, 1080, 3015, 495}, .tab = 11, .stack = 42,
     .caption = "First parameter is integer from 1 to 7, just set what value you want."},
    {.kind = L, .name = "Label16", .box = {120, 1560, 2655, 495}, .tab = 12, .stack = 41,
     .caption = "Second parameter is 0,1,2. Get value in bytes,KB or MB"},
    {.kind = B, .name = "Command1", .box = {120, 2040, 2655, 615}, .tab = 0, .stack = 5,
     .caption = "Get Memory Size"},
    {.kind = L, .name = "Label1", .box = {240, 2880, 2535, 255}, .tab = 1, .stack = 52,
     .caption = "Total  %"},
    {.kind = L, .name = "Label2", .box = {240, 3120, 2535, 255}, .tab = 2, .stack = 51,
     .caption = "Total Phys"},
    {.kind = L, .name = "Label3", .box = {240, 3360, 2415, 255}, .tab = 3, .stack = 50,
     .caption = "Avail Phys"},
    {.kind = L, .name = "Label4", .box = {240, 3600, 2655, 255}, .tab = 4, .stack = 49,
     .caption = "Total Virtual"},
    {.kind = L, .name = "Label5", .box = {240, 3840, 2295, 255}, .tab = 5, .stack = 48,
     .caption = "Avail Virtual"},
    {.kind = L, .name = "Label6", .box = {240, 4080, 2415, 255}, .tab = 6, .stack = 47,
     .caption = "Total Pages"},
    {.kind = L, .name = "Label7", .box = {240, 4320, 2535, 255}, .tab = 7, .stack = 46,
     .caption = "Avail Pages"},
    {.kind = L, .name = "Label24", .box = {240, 4560, 2895, 255}, .tab = 22, .stack = 31,
     .caption = "All values are in KB as you see."},
    {.kind = L, .name = "Label18", .box = {240, 4800, 3255, 615}, .tab = 13, .stack = 40,
     .caption = "Use it just to see is there memory your application need or when you want to make your "
                "own memory monitor application."},

    // Processor area.
    {.kind = L, .name = "Label19", .box = {3840, 120, 3255, 255}, .tab = 15, .stack = 39,
     .caption = "If you want to know CPU ID use"},
    {.kind = B, .name = "Command5", .box = {6720, 240, 1695, 615}, .tab = 14, .stack = 4,
     .caption = "Get CPU information"},
    {.kind = L, .name = "Label20", .index = 0, .box = {3840, 360, 2295, 255}, .tab = 16, .stack = 38, .fontPoints = 12,
     .caption = "qzProcessorName"},
    {.kind = L, .name = "Label20", .index = 1, .box = {3840, 720, 2655, 255}, .tab = 17, .stack = 37, .fontPoints = 12,
     .caption = "qzProcessorIdentifier"},
    {.kind = L, .name = "Label20", .index = 2, .box = {3840, 1080, 2655, 255}, .tab = 18, .stack = 36, .fontPoints = 12,
     .caption = "qzProcessorVendor"},
    {.kind = L, .name = "Label20", .index = 3, .box = {3840, 1440, 2655, 255}, .tab = 24, .stack = 28, .fontPoints = 12,
     .caption = "qzProcSpeed"},
    {.kind = L, .name = "Label20", .index = 4, .box = {3840, 1800, 2655, 255}, .tab = 25, .stack = 27, .fontPoints = 12,
     .caption = "qzFrequencyCounter"},
    {.kind = L, .name = "Label21", .box = {3840, 2160, 4455, 255}, .tab = 19, .stack = 35,
     .caption = "Processor Identifier"},
    {.kind = L, .name = "Label22", .box = {3840, 2400, 4575, 255}, .tab = 20, .stack = 34,
     .caption = "Processor Vendor"},
    {.kind = L, .name = "Label23", .box = {3840, 2640, 4695, 255}, .tab = 21, .stack = 33,
     .caption = "Processor Name"},
    {.kind = L, .name = "Label11", .box = {3840, 2880, 4575, 255}, .tab = 8, .stack = 45,
     .caption = "Processor Speed in MHZ"},
    {.kind = L, .name = "Label25", .box = {3840, 3120, 4695, 255}, .tab = 23, .stack = 29,
     .caption = "Processor frequency counter per seccond"},

    // Timer area.
    {.kind = L, .name = "Label8", .box = {3840, 3600, 1935, 855}, .tab = 26, .stack = 26,
     .caption = "High resolution timer value. Use it with frequency counter and you will get time in very "
                "high resolution"},
    {.kind = L, .name = "Label10", .box = {6360, 3600, 2175, 1935}, .tab = 29, .stack = 23,
     .caption = "CPU make ticks all the time.When you call qzHihgCounterStart we remember current tick "
                "counter, and when you call qzHighCounterEnd we will get you how many ticks CPU has made. "
                "Use frequency counter and you can get time value."},
    {.kind = L, .name = "Label9", .index = 0, .box = {3840, 4440, 2415, 375}, .tab = 27, .stack = 25, .fontPoints = 12,
     .caption = "qzHihgCounterStart"},
    {.kind = L, .name = "Label9", .index = 1, .box = {3840, 4800, 2415, 375}, .tab = 28, .stack = 24, .fontPoints = 12,
     .caption = "qzHihgCounterEnd"},
    {.kind = B, .name = "Command2", .box = {3840, 5160, 2415, 375}, .tab = 30, .stack = 3,
     .caption = "Test High timer"},
    {.kind = L, .name = "Label12", .box = {3840, 5640, 4575, 375}, .tab = 31, .stack = 22,
     .caption = "How GDI is fast."},

    // Logo column.
    {.kind = P, .name = "Picture1", .box = {9120, 360, 1575, 1575}, .tab = 39, .stack = 1},
    {.kind = L, .name = "Label31", .box = {9600, 2040, 495, 495}, .tab = 40, .stack = 13, .fontPoints = 18,
     .caption = "QZ"},
    {.kind = L, .name = "Label32", .box = {9000, 2400, 1695, 375}, .tab = 41, .stack = 12, .fontPoints = 18,
     .caption = "TALVEX"},
    {.kind = L, .name = "Label33", .box = {8880, 2760, 2055, 375}, .tab = 42, .stack = 11, .fontPoints = 18,
     .caption = "WIN32 DLL"},
    {.kind = L, .name = "Label34", .box = {8760, 3600, 2055, 3255}, .tab = 43, .stack = 9, .colour = Red,
     .caption = "If you need memory information, CPU information, High resolution timers, then try this "
                "small library. It is very small, compact, fast and easy to use. You will  get all "
                "information to make your own memory monitor part of your application. Sometimes speed is "
                "very important. Let your application know on what configuration it is running. This "
                "information is sometimes very interesting to know, so here is DLL library for all."},

    // System-time strip.
    {.kind = L, .name = "Label15", .box = {360, 6240, 7695, 255}, .tab = 32, .stack = 20,
     .caption = "Amount of time that the system has spent in idle, kernel or user mode.(Minimum XP SP1 is "
                "needed for this)"},
    {.kind = L, .name = "Label26", .box = {360, 6480, 6135, 255}, .tab = 33, .stack = 19, .fontPoints = 12,
     .caption = "qzGetIdleTime, qzGetKernelTime, qzGetUserTime"},
    {.kind = L, .name = "Label27", .box = {6600, 6480, 1935, 255}, .tab = 34, .stack = 18,
     .caption = "return sec or min."},
    {.kind = B, .name = "Command3", .box = {360, 6840, 2055, 255}, .tab = 35, .stack = 2,
     .caption = "Check System time "},
    {.kind = L, .name = "Label28", .box = {2760, 6840, 1335, 255}, .tab = 36, .stack = 17,
     .caption = "Idle time"},
    {.kind = L, .name = "Label29", .box = {4440, 6840, 1575, 375}, .tab = 37, .stack = 16,
     .caption = "Kernel time"},
    {.kind = L, .name = "Label30", .box = {6120, 6840, 1695, 255}, .tab = 38, .stack = 15,
     .caption = "User time"},

    // Priority strip.
    {.kind = L, .name = "Label35", .box = {360, 7440, 1815, 375}, .tab = 44, .stack = 7,
     .caption = "Control execution priority "},
    {.kind = L, .name = "Label36", .box = {360, 7680, 10455, 495}, .tab = 45, .stack = 6, .fontPoints = 12,
     .caption = "qzSetPriorityReal, qzSetPriorityHigh, qzSetPriorityNormal, qzSetPriorityIdle"},
}};
// clang-format on

}  // namespace

// The span points into the namespace-scope table, so callers may keep it or keep pointers into it
// for as long as the program runs.
std::span<const Control> controls() {
    return kControls;
}

// Builds the text form used to refer to a control, for example ("Label20", 3) gives "Label20(3)"
// and ("Command1", -1) gives "Command1".
std::string qualifiedName(std::string_view name, int index) {
    std::string qualified(name);
    // The test is >= 0 and not > 0 because 0 is a real element: Label9(0) and Label20(0) exist.
    // Any negative index counts as a plain control.
    if (index >= 0) {
        // Appended piece by piece: GCC 12 at -O2 warns falsely (-Wrestrict)
        // about "(" + std::string.
        qualified += '(';
        // std::to_string writes a plain decimal index with no grouping, so 12 becomes "12".
        qualified += std::to_string(index);
        qualified += ')';
    }
    return qualified;
}

// Forwards the row's own name and index, so the Label9 row with index 1 gives "Label9(1)" and a
// line such as Line3 gives "Line3".
std::string qualifiedName(const Control &control) {
    return qualifiedName(control.name, control.index);
}

// Scans all rows in order and needs both name and index to match. findControl("Label20") with the
// default -1 therefore returns nullptr, because every Label20 row is an array element, while
// findControl("Label20", 2) returns the qzProcessorVendor row.
const Control *findControl(std::string_view name, int index) {
    for (const Control &control : kControls) {
        // The pointer refers to the static table and never dangles. No two rows share a name and
        // index, so at most one row can match.
        if (control.name == name && control.index == index) return &control;
    }
    // An unknown name, or a known name with the wrong index, ends here, and callers must check for
    // null.
    return nullptr;
}

}  // namespace talvex
