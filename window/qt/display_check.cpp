#include "display_check.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace talvex {

namespace {

bool isSet(const char *value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

bool needsXDisplay(const DisplayEnvironment &environment) {
    if (isSet(environment.platform)) {
        // A list ("xcb;offscreen") is tried in order until one platform
        // starts: only a list of xcb alone ("xcb", "xcb:option") needs X.
        std::string_view rest(environment.platform);
        while (!rest.empty()) {
            const std::string_view entry = rest.substr(0, rest.find(';'));
            if (entry.substr(0, entry.find(':')) != "xcb") return false;
            rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        }
        return true;
    }
    // Unset: X, unless the session is a Wayland one with its display set.
    const bool wayland = isSet(environment.sessionType) &&
                         std::string_view(environment.sessionType) == "wayland" &&
                         isSet(environment.waylandDisplay);
    return !wayland;
}

std::string noDisplayLine(const char *display) {
    if (!isSet(display)) return "talvexview: cannot open display (DISPLAY is not set)";
    return std::string("talvexview: cannot open display \"") + display + '"';
}

bool displayReachable() {
    DisplayEnvironment environment;
    environment.platform = std::getenv("QT_QPA_PLATFORM");
    environment.display = std::getenv("DISPLAY");
    environment.sessionType = std::getenv("XDG_SESSION_TYPE");
    environment.waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    if (!needsXDisplay(environment)) return true;

    bool reachable = false;
    if (isSet(environment.display)) {
        xcb_connection_t *connection = xcb_connect(environment.display, nullptr);
        reachable = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);  // also frees a connection that failed
    }
    if (!reachable) std::fprintf(stderr, "%s\n", noDisplayLine(environment.display).c_str());
    return reachable;
}

}  // namespace talvex
