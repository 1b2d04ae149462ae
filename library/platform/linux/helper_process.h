// One run of the library's X11 helper program, started so that the host
// process cannot tell: no SIGCHLD, no child that the host's waitpid(-1)
// sees, none of the host's descriptors, standard streams on /dev/null,
// default signal handling, its own session, and an environment of DISPLAY,
// XAUTHORITY and HOME alone. The host's child is a clone with a pidfd and
// no exit signal that never execs (an exec would bring SIGCHLD back); it
// starts the program as its own child and lives exactly as long. The library talks to
// it over a socket, and every wait is held to the call's deadline: at the
// deadline the helper is killed and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>

namespace qz::os {

using Deadline = std::chrono::steady_clock::time_point;

// How long one call may take with its helper, start to end.
inline constexpr std::chrono::milliseconds kCallTimeLimit{1500};

// A started helper process: its pidfd and id.
struct HelperChild {
    int pidfd = -1;
    pid_t pid = 0;
};

// Ends child: signal first, then waits for it to exit until the deadline,
// kills it with SIGKILL if it has not, reaps it and closes the pidfd.
void endHelper(HelperChild child, int signal, Deadline deadline);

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
    // Closes the channel and ends the helper, reaped, by the deadline.
    void finish();
    // Closes the channel and hands the still running helper over.
    HelperChild release();

  private:
    int remainingMs() const;

    Deadline deadline_;
    HelperChild child_;
    int channel_ = -1;
};

}  // namespace qz::os
