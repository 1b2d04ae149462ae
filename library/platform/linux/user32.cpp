// GetWindowThreadProcessId: the process that owns an X11 window.
//
// Window handles here are X window ids. The server is asked by the
// library's helper program (helper_process.h), never from this process:
// the helper names the client that made the window and the user of the
// process behind the display's socket. The answer counts only from a
// server of the caller's own user or of root, and only once it has been
// proved against pid reuse (window_owner.h). Without a display, for an
// unknown window, one the server made itself, one whose owner the server
// cannot name, and whenever the helper fails or runs out of time (1.5 s),
// nothing is stored and 0 returned. On success the result is the process
// id again: it names the process's main thread, the closest this system has
// to the window's owning thread.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "helper_process.h"
#include "pidfd.h"
#include "platform.h"
#include "window_owner.h"

namespace {

std::optional<qz::x11::OwnerAnswer> ask(qz::os::HelperRun &helper) {
    qz::x11::OwnerAnswer answer;
    if (!helper.send(qz::x11::kAsk) || !helper.receive(&answer, sizeof answer) ||
        answer.complete != qz::x11::kComplete)
        return std::nullopt;
    return answer;
}

}  // namespace

namespace qz::os {

bool believable(const x11::OwnerAnswer &answer, uid_t caller) {
    return answer.complete == x11::kComplete && answer.ownerPid != 0 &&
           answer.ownerPid <= INT32_MAX && (answer.serverUid == caller || answer.serverUid == 0);
}

}  // namespace qz::os

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
    // X window ids are 29-bit values; the handle carries one in its low bits.
    const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
    if (id == 0) return 0;
    char argument[16];
    std::snprintf(argument, sizeof argument, "%u", static_cast<unsigned>(id));
    qz::os::HelperRun helper("owner", argument,
                             std::chrono::steady_clock::now() + qz::os::kCallTimeLimit);
    if (!helper.started()) return 0;

    const auto first = ask(helper);
    if (!first || !qz::os::believable(*first, geteuid())) return 0;
    const auto pid = static_cast<pid_t>(first->ownerPid);
    const int pidfd = qz::os::openPidfd(pid);
    if (pidfd < 0) return 0;
    const auto again = ask(helper);
    helper.finish();
    if (!again || again->ownerPid != first->ownerPid || again->serverUid != first->serverUid ||
        qz::os::pidfdExited(pidfd)) {
        close(pidfd);
        return 0;
    }
    qz::os::leaveOwnerPidfd(pid, pidfd);
    if (processId) *processId = static_cast<DWORD>(pid);
    return static_cast<DWORD>(pid);
}
