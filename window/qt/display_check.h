// Before the toolkit starts: can one of the display platforms it is about to
// try start here? If none can, the toolkit would abort the program (or wait
// for ever on an X server that does not answer); this check says why in one
// line on standard error instead, and the program ends with status 1.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// The platforms the toolkit tries, in its order, each by its name in lower
// case without its options ("xcb:option" is "xcb"): QT_QPA_PLATFORM's list
// ("wayland;xcb") when it is set; otherwise Wayland first in a Wayland
// session or where WAYLAND_DISPLAY is set, then X. Empty when
// QT_QPA_PLATFORM names no platform at all (";").
std::vector<std::string> platformsToTry(const DisplayEnvironment &environment);

// Why a platform cannot start here, or an empty string when it can.
using PlatformProbe = std::function<std::string(const std::string &platform)>;

// The line for standard error, without its line end, when none of the
// platforms can start: every platform's reason in order, joined by "; ".
// Empty when one of them can start.
std::string startFailureLine(const std::vector<std::string> &platforms, const PlatformProbe &probe);

// The reasons, as the line gives them.
std::string noDisplayReason(const char *display);
std::string silentDisplayReason(const char *display, int seconds);
std::string missingPluginReason(const std::string &platform,
                                const std::vector<std::string> &installed);
std::string noWaylandReason(const char *waylandDisplay);

// Checks the process's own environment: the platforms' plugins as the
// toolkit would find them, the X server (connected to once, with a
// deadline, and let go) and the Wayland compositor's socket. Prints the line
// and returns false when no platform can start.
bool displayReachable();

}  // namespace talvex
