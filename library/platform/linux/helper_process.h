// One run of the library's X11 helper program, started so that the host
// process cannot tell, and at a cost that does not grow with the host.
//
//   host ──clone(CLONE_VM, no exit signal)──▶ supervisor ──clone(CLONE_VM|CLONE_VFORK)──▶ exec
//   qztalvex-x11
//
// The supervisor shares the host's memory (raw_clone.h): nothing of the
// host is copied for it, however large the host. It has no exit signal, so
// its end sends the host no SIGCHLD and the host's waitpid(-1) never sees
// it; it never execs, since an exec gives a process SIGCHLD as its exit
// signal again. It makes the helper its own child (sharing memory until the
// helper's exec replaces it), passes the library's requests on to it, and
// never ends before it has reaped the helper: no process of the library's
// is ever left for the kernel to hand to the host, also when the host is a
// subreaper or a namespace's pid 1. The helper gets none of the host's
// descriptors, its standard streams on /dev/null, default signal handling
// and no blocked signal, its own session, and an environment of DISPLAY,
// XAUTHORITY and HOME alone. The library talks to it over a socket, and
// every wait is held to the call's deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>

namespace qz::os {

using Deadline = std::chrono::steady_clock::time_point;

// How long one call may take with its helper, start to end.
inline constexpr std::chrono::milliseconds kCallTimeLimit{1500};

// A started helper: its supervisor's pidfd and id, and the memory the
// supervisor runs in, which is the host's to give back once it has gone.
struct HelperChild {
    int pidfd = -1;
    pid_t pid = 0;
    void *memory = nullptr;
};

// Ends child: signal (0, or SIGTERM, which the helper is given) first, then
// waits for it to exit until the deadline; past it the helper is killed.
// Reaps the supervisor and closes the pidfd. Its memory is given back once
// it has gone; one that is stuck (its helper cannot die: a dead file
// server) keeps it, and is left to end unseen.
void endHelper(HelperChild child, int signal, Deadline deadline);

// Gives back a started helper's memory without ending it: for a fork
// child, whose copy of that memory no process uses.
void forgetHelperMemory(HelperChild child);

class HelperRun {
  public:
    // Starts the helper with mode and argument, which may be null
    // (x11_helper_protocol.h); check started(). Nothing is started without
    // $DISPLAY.
    HelperRun(const char *mode, const char *argument, Deadline deadline);
    ~HelperRun();  // finish()
    HelperRun(const HelperRun &) = delete;
    HelperRun &operator=(const HelperRun &) = delete;

    bool started() const { return child_.pidfd >= 0; }
    // One byte to the helper.
    bool send(char byte);
    // Exactly size bytes from the helper before the deadline.
    bool receive(void *record, std::size_t size);
    // Ends the conversation for every copy of the channel (a fork child
    // may hold one), closes it, and ends the helper, reaped, by the deadline.
    void finish();
    // Hands the still running helper over, with the channel (close-on-exec:
    // the helper learns of an exec of the host by its end).
    HelperChild release(int &channel);

  private:
    int remainingMs() const;

    Deadline deadline_;
    HelperChild child_;
    int channel_ = -1;
};

}  // namespace qz::os
