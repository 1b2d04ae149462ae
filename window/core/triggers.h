// What the user can do with the window's controls: which control starts
// which action, which ones take a click, which take the keyboard focus, and
// which has it first. Both front ends wire their events from this table and
// from nothing else.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "layout.h"

namespace talvex {

class Actions;

enum class Action { MemoryFigures, TimeRepaint, SystemTimes, ProcessorDescription, SpeedIntoLabel };

struct Trigger {
    std::string_view name;         // a plain control of the layout table
    std::optional<Action> action;  // run on its click (a button's press too)
    bool takesFocus = false;       // in the Tab order, focusable by arrows
    bool firstFocus = false;       // holds the focus when the window opens
};

// The six controls that do anything: the four buttons, Label16 and Picture1.
std::span<const Trigger> triggers();

// The control's trigger, or nullptr for a control that does nothing.
const Trigger *triggerOf(const Control &control);

// The control that has the focus when the window opens.
const Control &firstFocus();

// Runs the action on the window's actions.
void run(Actions &actions, Action action);

// A line's box in pixels: it covers both end points and nothing more, so
// its width and height are the distances between them plus one.
struct PixelBox {
    int left = 0, top = 0, width = 0, height = 0;
};
PixelBox lineBox(const Segment &line, double dotsPerInchX, double dotsPerInchY);

}  // namespace talvex
