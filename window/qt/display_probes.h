// The display servers the toolkit would connect to, tried before it starts:
// each probe is bounded in time and leaves no connection behind.
#pragma once

namespace talvex {

enum class XAnswer {
    Yes,      // the X server accepted the connection and answered it
    Refused,  // no server, or it refused the connection
    Silent,   // it accepted and said nothing within the deadline
};

// Connects to the X display once, in a child process, and waits at most
// seconds for the outcome; a child still waiting then is ended. Yes also
// where no child can be started: the toolkit then decides alone.
XAnswer xDisplayAnswers(const char *display, int seconds);

// Whether the Wayland compositor's socket (WAYLAND_DISPLAY, by default
// wayland-0, under XDG_RUNTIME_DIR unless it is a full path) takes a
// connection, or a connection was handed down in WAYLAND_SOCKET.
bool waylandReachable();

}  // namespace talvex
