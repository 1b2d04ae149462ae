// Before the toolkit starts: can the program reach the X server it is about
// to use? Without one the toolkit would abort the program; this check says so
// in one line on standard error instead, and the program ends with status 1.
#pragma once

#include <string>

namespace talvex {

// What the environment says about the display: the platform the toolkit is
// asked for (QT_QPA_PLATFORM), the X display (DISPLAY), and the session's
// kind and Wayland display (XDG_SESSION_TYPE, WAYLAND_DISPLAY). Null for an
// unset variable.
struct DisplayEnvironment {
    const char *platform = nullptr;
    const char *display = nullptr;
    const char *sessionType = nullptr;
    const char *waylandDisplay = nullptr;
};

// Whether the toolkit will open an X display and has nothing else to fall
// back to: its platform is xcb, by request or by default outside a Wayland
// session.
bool needsXDisplay(const DisplayEnvironment &environment);

// The line that tells the user why no display could be opened ("talvexview:
// cannot open display ..."), without its line end.
std::string noDisplayLine(const char *display);

// Checks the process's own environment and, where an X display is needed,
// connects to it once and lets it go. Prints the line and returns false when
// the display is missing or cannot be opened.
bool displayReachable();

}  // namespace talvex
