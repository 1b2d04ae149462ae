/*
 * Checks before the toolkit starts whether any display platform can open, and otherwise prints one
 * line giving the reason for each platform that failed. platformsToTry turns the environment into
 * an ordered list of plugin names. displayReachable probes each name in turn: first that its
 * plugin is installed, then that the X server answers or that Wayland is reachable.
 * startFailureLine stops at the first platform that works. Throughout, an empty reason string
 * means success.
 */
#include "display_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "display_probes.h"
#include "platform_plugins.h"

namespace talvex {

namespace {

// How long the X server has to answer a connection: far more than any
// server that works needs, little enough for the user waiting for a window.
constexpr int kXAnswerSeconds = 5;

bool isSet(const char *value) {
    return value != nullptr && *value != '\0';
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The parts of text between separators, empty ones left out.
std::vector<std::string_view> parts(std::string_view text, char separator) {
    std::vector<std::string_view> found;
    while (!text.empty()) {
        // When no separator is left, find gives npos and substr takes the rest; the min keeps
        // remove_prefix from running past the end. For example, "wayland;;xcb" gives "wayland" and
        // "xcb".
        const std::string_view part = text.substr(0, text.find(separator));
        if (!part.empty()) found.push_back(part);
        text.remove_prefix(std::min(text.size(), part.size() + 1));
    }
    return found;
}

}  // namespace

std::vector<std::string> platformsToTry(const DisplayEnvironment &environment) {
    std::vector<std::string> names;
    // QT_QPA_PLATFORM replaces the guess. Each ';' entry adds the lower-cased word before its
    // first ':', so "Wayland-egl:foo;xcb" gives "wayland-egl", then "xcb". A value made only of
    // separators gives an empty list.
    if (isSet(environment.platform)) {
        for (std::string_view entry : parts(environment.platform, ';')) {
            const std::vector<std::string_view> words = parts(entry, ':');
            if (!words.empty()) names.push_back(lowerCase(words.front()));
        }
        return names;
    }
    // An empty WAYLAND_DISPLAY counts: the toolkit asks only whether it is set.
    const bool wayland = environment.waylandDisplay != nullptr ||
                         (environment.sessionType != nullptr &&
                          std::string_view(environment.sessionType) == "wayland");
    if (wayland) names.emplace_back("wayland");
    // xcb is always tried, and always last, after wayland when a Wayland session is detected.
    names.emplace_back("xcb");
    return names;
}

std::string startFailureLine(const std::vector<std::string> &platforms,
                             const PlatformProbe &probe) {
    // An empty list comes only from a QT_QPA_PLATFORM value that holds no names.
    if (platforms.empty()) return "talvexview: QT_QPA_PLATFORM names no display platform";
    std::string line = "talvexview: ";
    for (const std::string &platform : platforms) {
        const std::string reason = probe(platform);
        // The first platform that works ends the search, and any reasons gathered before it are
        // dropped.
        if (reason.empty()) return {};
        // Comparing addresses puts "; " before every reason but the first, giving, for example,
        // "talvexview: reasonA; reasonB".
        if (&platform != &platforms.front()) line += "; ";
        line += reason;
    }
    return line;
}

std::string noDisplayReason(const char *display) {
    if (!isSet(display)) return "cannot open display (DISPLAY is not set)";
    return std::string("cannot open display \"") + display + '"';
}

std::string silentDisplayReason(const char *display, int seconds) {
    return std::string("display \"") + display + "\" did not answer within " +
           std::to_string(seconds) + " seconds";
}

std::string missingPluginReason(const std::string &platform,
                                const std::vector<std::string> &installed) {
    std::string reason = "no Qt platform plugin \"" + platform + "\" (installed:";
    for (const std::string &name : installed)
        reason += (&name == &installed.front() ? " " : ", ") + name;
    if (installed.empty()) reason += " none";
    return reason + ")";
}

std::string noWaylandReason(const char *waylandDisplay) {
    return std::string("cannot connect to Wayland display \"") +
           (isSet(waylandDisplay) ? waylandDisplay : "wayland-0") + '"';
}

bool displayReachable() {
    DisplayEnvironment environment;
    environment.platform = std::getenv("QT_QPA_PLATFORM");
    environment.display = std::getenv("DISPLAY");
    environment.sessionType = std::getenv("XDG_SESSION_TYPE");
    environment.waylandDisplay = std::getenv("WAYLAND_DISPLAY");

    const std::vector<std::string> installed = installedPlatforms();
    const auto probe = [&](const std::string &platform) -> std::string {
        // binary_search needs installed to be sorted in ascending order.
        if (!std::ranges::binary_search(installed, platform))
            return missingPluginReason(platform, installed);
        if (platform == "xcb") {
            if (!isSet(environment.display)) return noDisplayReason(environment.display);
            // A refused connection reads like an unset display, while a server that stays silent
            // past the wait gets a reason of its own naming the seconds waited.
            switch (xDisplayAnswers(environment.display, kXAnswerSeconds)) {
                case XAnswer::Yes:
                    return {};
                case XAnswer::Refused:
                    return noDisplayReason(environment.display);
                case XAnswer::Silent:
                    return silentDisplayReason(environment.display, kXAnswerSeconds);
            }
        }
        // starts_with also covers variants such as "wayland-egl", which all share the one Wayland
        // check.
        if (platform.starts_with("wayland") && !waylandReachable())
            return noWaylandReason(environment.waylandDisplay);
        return {};
    };
    const std::string line = startFailureLine(platformsToTry(environment), probe);
    if (line.empty()) return true;
    std::fprintf(stderr, "%s\n", line.c_str());
    return false;
}

}  // namespace talvex
