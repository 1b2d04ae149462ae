/*
 * Ties controls to the window's actions and handles the pixel geometry of lines. Each trigger row
 * names a control, holds the action its event runs (none for Picture1), and marks the control that
 * takes focus first. A front end looks a control's row up with triggerOf, passes its action to
 * run, and places lines with lineBox.
 */
#include "triggers.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "actions.h"
#include "twips.h"

namespace talvex {
namespace {

// clang-format off
constexpr std::array<Trigger, 6> kTriggers{{
    {"Command1", Action::MemoryFigures,        true, true},
    {"Command2", Action::TimeRepaint,          true},
    {"Command3", Action::SystemTimes,          true},
    {"Command5", Action::ProcessorDescription, true},
    {"Label16",  Action::SpeedIntoLabel,       false},
    {"Picture1", std::nullopt,                 true},
}};
// clang-format on

}  // namespace

std::span<const Trigger> triggers() {
    return kTriggers;
}

// Array elements never match, even if a trigger row shares their name.
const Trigger *triggerOf(const Control &control) {
    if (control.index >= 0) return nullptr;
    for (const Trigger &trigger : kTriggers)
        if (trigger.name == control.name) return &trigger;
    return nullptr;
}

// Command1 is the only row flagged. The lookup dereferences without checking, so exactly one
// flagged row must name a plain control of the layout.
const Control &firstFocus() {
    const auto first = std::ranges::find_if(kTriggers, &Trigger::firstFocus);
    return *findControl(first->name);
}

void run(Actions &actions, Action action) {
    switch (action) {
        case Action::MemoryFigures:
            return actions.memoryFigures();
        case Action::TimeRepaint:
            return actions.timeRepaint();
        case Action::SystemTimes:
            return actions.systemTimes();
        case Action::ProcessorDescription:
            return actions.processorDescription();
        case Action::SpeedIntoLabel:
            return actions.speedIntoLabel();
    }
}

// Converts each end point separately and spans them inclusively. Line2, from (3480, 3480) to
// (8520, 3480) at 96 dots per inch, becomes left 232, top 232, width 337 and height 1.
PixelBox lineBox(const Segment &line, double dotsPerInchX, double dotsPerInchY) {
    const int x1 = twipsToPixels(line.x1, dotsPerInchX), x2 = twipsToPixels(line.x2, dotsPerInchX);
    const int y1 = twipsToPixels(line.y1, dotsPerInchY), y2 = twipsToPixels(line.y2, dotsPerInchY);
    return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1};
}

}  // namespace talvex
