// A STATIC control that reports a click as a button does: the press and
// the release both inside it. The system's own STATIC reports the press
// alone, so a press dragged away still counted. The parent receives
// WM_COMMAND with STN_CLICKED on the release.
#pragma once

#include <windows.h>

namespace talvex {

// Takes over the label's mouse input; false if the system refuses.
bool makeClickable(HWND label);

}  // namespace talvex
