// XFIXES hides the pointer on the whole screen from version 4 on, for as
// long as the client that asked stays connected: the server shows it again
// when the connection closes, however this process ends. So the helper
// hides it, says so, and stays until the library ends it (SIGTERM: it
// shows the pointer first, so that it is back when the library's call
// returns), until the host process ends (the pidfd the library passed
// turns readable) or execs (the library's end of the channel, close-on-exec,
// closes), or until the server drops the connection.

#include "hide.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xfixes.h>

#include <cerrno>
#include <cstdlib>

#include "display.h"
#include "x11_helper_protocol.h"

namespace qz::x11 {

namespace {

bool speaksXfixes4(const Display &x) {
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(x.get(), &xcb_xfixes_id);
    if (!extension || !extension->present) return false;
    xcb_xfixes_query_version_reply_t *version =
        xcb_xfixes_query_version_reply(x.get(), xcb_xfixes_query_version(x.get(), 4, 0), nullptr);
    const bool ok = version && version->major_version >= 4;
    std::free(version);
    return ok;
}

enum class Woken { Host, Term, Server };

Woken waitForEnd(const Display &x, int host, int term) {
    pollfd fds[] = {{host, POLLIN, 0},
                    {term, POLLIN, 0},
                    {xcb_get_file_descriptor(x.get()), POLLIN, 0},
                    {kChannelFd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 4, -1) < 0) {
            if (errno == EINTR) continue;
            return Woken::Server;
        }
        if (fds[1].revents) return Woken::Term;
        // The library never writes here again: anything readable is the end.
        if (fds[0].revents || fds[3].revents) return Woken::Host;
        if (fds[2].revents) {
            // Events nobody asked for, or the end of the connection.
            while (xcb_generic_event_t *event = xcb_poll_for_event(x.get())) std::free(event);
            if (xcb_connection_has_error(x.get())) return Woken::Server;
        }
    }
}

}  // namespace

int hidePointer() {
    const int hostFd = kHostFd;
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    const int termFd = signalfd(-1, &term, SFD_CLOEXEC);
    if (termFd < 0) return 1;

    const Display x;
    if (!x.ok() || !speaksXfixes4(x)) return 1;
    xcb_xfixes_hide_cursor(x.get(), x.root());
    if (!x.roundTrip()) return 1;
    if (send(kChannelFd, &kHidden, 1, MSG_NOSIGNAL) != 1) return 1;
    alarm(0);  // from here on the helper lives as long as the pointer stays hidden

    if (waitForEnd(x, hostFd, termFd) == Woken::Term) {
        xcb_xfixes_show_cursor(x.get(), x.root());
        x.roundTrip();
    }
    return 0;
}

}  // namespace qz::x11
