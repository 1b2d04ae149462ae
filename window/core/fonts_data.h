// The window's fonts as data; each front end picks the face that stands in
// for the layout's "MS Sans Serif" and turns these into its own fonts.
#pragma once

#include "layout.h"

namespace talvex {

inline constexpr int kRegularWeight = 400;
inline constexpr int kBoldWeight = 700;

struct FontSpec {
    double points;
    int weight;  // 400 regular, 700 bold; never italic, underlined or struck out
};

// The window's default font, which every control without a font of its own
// uses: small enough that the 8-point design's captions wrap and fit as the
// layout intends.
inline constexpr FontSpec kDialogFont{7.5, kRegularWeight};

// The bold font of a control that has a size of its own (12, 13.5, 18 pt).
constexpr FontSpec captionFont(double points) {
    return {points, kBoldWeight};
}

// The font a control draws its caption in.
constexpr FontSpec fontOf(const Control &control) {
    return control.fontPoints ? captionFont(*control.fontPoints) : kDialogFont;
}

}  // namespace talvex
