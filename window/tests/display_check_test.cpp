// The platforms the program expects the toolkit to try, and the one line it
// prints when none of them can start.
#include "display_check.h"

#include <gtest/gtest.h>

#include <map>

#include "toolkit_fatal.h"

namespace {

using talvex::DisplayEnvironment;
using Names = std::vector<std::string>;

// One environment: a name for the failure message, the display variables, and the platforms
// expected to be tried, in order.
struct PlatformCase {
    const char *name;
    DisplayEnvironment environment;
    Names tried;
};

TEST(DisplayCheck, PlatformsAreTriedInTheToolkitsOrder) {
    // Without QT_QPA_PLATFORM, xcb is always tried. Wayland comes first when the session type is
    // wayland or WAYLAND_DISPLAY is set, even empty. A platform list is split at semicolons, with
    // options dropped, case folded and empty entries skipped. An empty list is treated as unset.
    const PlatformCase cases[] = {
        {"nothing set", {}, {"xcb"}},
        {"an X display", {.display = ":0"}, {"xcb"}},
        {"a Wayland session", {.display = ":0", .sessionType = "wayland"}, {"wayland", "xcb"}},
        {"an X11 session", {.sessionType = "x11"}, {"xcb"}},
        {"WAYLAND_DISPLAY alone", {.waylandDisplay = "wayland-1"}, {"wayland", "xcb"}},
        {"WAYLAND_DISPLAY set but empty", {.waylandDisplay = ""}, {"wayland", "xcb"}},
        {"asked for", {.platform = "offscreen", .sessionType = "wayland"}, {"offscreen"}},
        {"options dropped, case folded", {.platform = "XCB:nomitshm"}, {"xcb"}},
        {"a list", {.platform = "wayland-egl;xcb;offscreen"}, {"wayland-egl", "xcb", "offscreen"}},
        {"empty entries skipped", {.platform = ";junk;;:xcb"}, {"junk", "xcb"}},
        {"set but empty: as if unset", {.platform = "", .display = ":0"}, {"xcb"}},
        {"nothing named", {.platform = ";"}, {}},
    };
    for (const PlatformCase &c : cases) {
        EXPECT_EQ(talvex::platformsToTry(c.environment), c.tried) << c.name;
    }
}

TEST(DisplayCheck, TheLineGivesEveryPlatformsReasonOrNothingWhenOneStarts) {
    // The probe returns a platform's failure reason, and an empty reason means the platform
    // started.
    const std::map<std::string, std::string> reasons = {
        {"junk", talvex::missingPluginReason("junk", {"offscreen", "xcb"})},
        {"wayland", talvex::noWaylandReason(nullptr)},
        {"xcb", talvex::silentDisplayReason(":5", 5)},
        {"offscreen", ""},
    };
    const auto probe = [&](const std::string &platform) { return reasons.at(platform); };
    EXPECT_EQ(talvex::startFailureLine({"junk"}, probe),
              "talvexview: no Qt platform plugin \"junk\" (installed: offscreen, xcb)");
    // Failing platforms' reasons are joined with "; " in trying order after the program's prefix.
    EXPECT_EQ(talvex::startFailureLine({"wayland", "xcb"}, probe),
              "talvexview: cannot connect to Wayland display \"wayland-0\"; "
              "display \":5\" did not answer within 5 seconds");
    // Offscreen starts, so the line is empty even though junk failed before it.
    EXPECT_EQ(talvex::startFailureLine({"junk", "offscreen", "xcb"}, probe), "");
    // A list naming nothing gets its own line instead of an empty join.
    EXPECT_EQ(talvex::startFailureLine({}, probe),
              "talvexview: QT_QPA_PLATFORM names no display platform");
    EXPECT_EQ(talvex::missingPluginReason("junk", {}),
              "no Qt platform plugin \"junk\" (installed: none)");
    EXPECT_EQ(talvex::noDisplayReason(""), "cannot open display (DISPLAY is not set)");
}

TEST(ToolkitFatal, OneLineOfTheMessage) {
    EXPECT_EQ(talvex::toolkitFatalLine("Could not find DRM device!"),
              "talvexview: Could not find DRM device!");
    // Only the text before the first newline is kept.
    EXPECT_EQ(talvex::toolkitFatalLine("first\nsecond\n"), "talvexview: first");
}

}  // namespace
