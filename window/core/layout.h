// The window's layout as data: every control of the demonstration window with
// its kind, name, box in twips, tab index, stacking position, font and caption.
// Both front ends build the window from this table and from nothing else.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvex {

enum class Kind { Label, CommandButton, PictureBox, Line };

// Text colour of a control; Default keeps its kind's system colour.
enum class TextColour { Default, Red };

// A box in twips from the client area's top-left corner.
struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

// A line's end points in twips.
struct Segment {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct Control {
    Kind kind = Kind::Label;
    std::string_view name;
    int index = -1;  // element of a control array, or -1 for a plain control
    Box box{};       // labels, buttons, the picture box
    Segment line{};  // lines
    int tab = -1;    // tab index; -1 for lines, which have none
    int stack = 0;   // 1 is the front, 52 the back
    // Size in points of the control's own bold font; nullopt keeps the
    // window's default font.
    std::optional<double> fontPoints{};
    TextColour colour = TextColour::Default;
    std::string_view caption{};
};

// The window itself.
inline constexpr std::string_view kFormName = "Form1";
inline constexpr std::string_view kFormCaption = "QZ TALVEX WIN32 DLL - demo";
inline constexpr int kClientWidthTwips = 10980;
inline constexpr int kClientHeightTwips = 8145;
inline constexpr int kTwipsPerInch = 1440;

// All 52 controls, lines first, then the others in reading order.
std::span<const Control> controls();

// "Label20(3)" for an array element, the plain name otherwise.
std::string qualifiedName(std::string_view name, int index = -1);
std::string qualifiedName(const Control &control);
std::string qualifiedName(std::string_view name, int index);

// The control of that name and index, or nullptr.
const Control *findControl(std::string_view name, int index = -1);

}  // namespace talvex
