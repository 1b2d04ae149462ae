// The dots per inch a window is shown at. Where the system has
// GetDpiForWindow (Windows 10 1607 and later) it is the window's own
// monitor's; elsewhere the screen's, as GetDeviceCaps reports it. Both
// calls are looked up at run time, so the program starts on systems that
// lack them.
#pragma once

#include <windows.h>

namespace talvex {

int windowDpi(HWND window);

// The frame around a client area of that size at that DPI
// (AdjustWindowRectExForDpi where the system has it).
RECT frameAround(HWND window, int clientWidth, int clientHeight, int dpi);

}  // namespace talvex
