// The controls as the user must see them at 96 dots per inch, written out
// independently of the layout table: pixels, tab index, stack, bold font
// size (0 for the window's default font), red text. The captions are the
// layout table's own (a few whose spaces matter are checked apart).
#pragma once

#include <array>

// One control's expected state, in screen pixels. The layout table holds twips, 15 to a pixel at
// 96 dots per inch.
struct Expected {
    const char *name;
    // The letters match kindLetter in the form test.
    char kind;       // L label, B command button, P picture box, N line
    // For a line, w and h hold the end point, not a size: Line1 runs from (224, 8) to (224, 360).
    int x, y, w, h;  // lines: x1, y1, x2, y2
    // The lines take -1, since they never take focus. Every other control has its own index from 0
    // to 45.
    int tab;
    // Runs from 52 at the back to 1 in front, matching the form's child order.
    int stack;
    // Zero means the window's default font. Any other value is a bold font at that size.
    double points;
    // Only Label34 has red text.
    bool red;
};

// There are 52 entries, one per control, listed by on-screen area rather than by tab or stack.
// Members of a control array carry their index in parentheses, as in "Label20(0)", which is also
// the widget's object name.
inline constexpr std::array<Expected, 52> kExpected{{
    {"Line1", 'N', 224, 8, 224, 360, -1, 32, 0, false},
    {"Line2", 'N', 232, 232, 568, 232, -1, 30, 0, false},
    {"Line3", 'N', 16, 408, 568, 408, -1, 21, 0, false},
    {"Line4", 'N', 576, 8, 576, 464, -1, 14, 0, false},
    {"Line5", 'N', 584, 232, 720, 232, -1, 10, 0, false},
    {"Line6", 'N', 24, 488, 568, 488, -1, 8, 0, false},
    {"Label14", 'L', 8, 8, 137, 33, 9, 44, 0, false},
    {"Label17", 'L', 8, 40, 129, 25, 10, 43, 13.5, false},
    {"Label13", 'L', 8, 72, 201, 33, 11, 42, 0, false},
    {"Label16", 'L', 8, 104, 177, 33, 12, 41, 0, false},
    {"Command1", 'B', 8, 136, 177, 41, 0, 5, 0, false},
    {"Label1", 'L', 16, 192, 169, 17, 1, 52, 0, false},
    {"Label2", 'L', 16, 208, 169, 17, 2, 51, 0, false},
    {"Label3", 'L', 16, 224, 161, 17, 3, 50, 0, false},
    {"Label4", 'L', 16, 240, 177, 17, 4, 49, 0, false},
    {"Label5", 'L', 16, 256, 153, 17, 5, 48, 0, false},
    {"Label6", 'L', 16, 272, 161, 17, 6, 47, 0, false},
    {"Label7", 'L', 16, 288, 169, 17, 7, 46, 0, false},
    {"Label24", 'L', 16, 304, 193, 17, 22, 31, 0, false},
    {"Label18", 'L', 16, 320, 217, 41, 13, 40, 0, false},
    {"Label19", 'L', 256, 8, 217, 17, 15, 39, 0, false},
    {"Command5", 'B', 448, 16, 113, 41, 14, 4, 0, false},
    {"Label20(0)", 'L', 256, 24, 153, 17, 16, 38, 12, false},
    {"Label20(1)", 'L', 256, 48, 177, 17, 17, 37, 12, false},
    {"Label20(2)", 'L', 256, 72, 177, 17, 18, 36, 12, false},
    {"Label20(3)", 'L', 256, 96, 177, 17, 24, 28, 12, false},
    {"Label20(4)", 'L', 256, 120, 177, 17, 25, 27, 12, false},
    {"Label21", 'L', 256, 144, 297, 17, 19, 35, 0, false},
    {"Label22", 'L', 256, 160, 305, 17, 20, 34, 0, false},
    {"Label23", 'L', 256, 176, 313, 17, 21, 33, 0, false},
    {"Label11", 'L', 256, 192, 305, 17, 8, 45, 0, false},
    {"Label25", 'L', 256, 208, 313, 17, 23, 29, 0, false},
    {"Label8", 'L', 256, 240, 129, 57, 26, 26, 0, false},
    {"Label10", 'L', 424, 240, 145, 129, 29, 23, 0, false},
    {"Label9(0)", 'L', 256, 296, 161, 25, 27, 25, 12, false},
    {"Label9(1)", 'L', 256, 320, 161, 25, 28, 24, 12, false},
    {"Command2", 'B', 256, 344, 161, 25, 30, 3, 0, false},
    {"Label12", 'L', 256, 376, 305, 25, 31, 22, 0, false},
    {"Picture1", 'P', 608, 24, 105, 105, 39, 1, 0, false},
    {"Label31", 'L', 640, 136, 33, 33, 40, 13, 18, false},
    {"Label32", 'L', 600, 160, 113, 25, 41, 12, 18, false},
    {"Label33", 'L', 592, 184, 137, 25, 42, 11, 18, false},
    {"Label34", 'L', 584, 240, 137, 217, 43, 9, 0, true},
    {"Label15", 'L', 24, 416, 513, 17, 32, 20, 0, false},
    {"Label26", 'L', 24, 432, 409, 17, 33, 19, 12, false},
    {"Label27", 'L', 440, 432, 129, 17, 34, 18, 0, false},
    {"Command3", 'B', 24, 456, 137, 17, 35, 2, 0, false},
    {"Label28", 'L', 184, 456, 89, 17, 36, 17, 0, false},
    {"Label29", 'L', 296, 456, 105, 25, 37, 16, 0, false},
    {"Label30", 'L', 408, 456, 113, 17, 38, 15, 0, false},
    {"Label35", 'L', 24, 496, 121, 25, 44, 7, 0, false},
    {"Label36", 'L', 24, 512, 697, 33, 45, 6, 12, false},
}};
