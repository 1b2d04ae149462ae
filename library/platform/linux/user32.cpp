// GetWindowThreadProcessId: the process that owns an X11 window.
//
// Window handles here are X window ids. The server is asked by the
// library's helper program (helper_process.h), never from this process:
// the helper names the client that made the window and the user of the
// process behind the display's socket. The answer counts only from a
// server of the caller's own user or of root, and only once it has been
// proved against pid reuse (window_owner.h): the process the pidfd names
// must hold a connection to that server now. Without a display, for an
// unknown window, one the server made itself, one whose owner the server
// cannot name, and whenever the helper fails or runs out of time (1.5 s),
// nothing is stored and 0 returned. On success the result is the process
// id again: it names the process's main thread, the closest this system has
// to the window's owning thread.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "helper_path.h"
#include "helper_process.h"
#include "pidfd.h"
#include "platform.h"
#include "window_owner.h"

namespace {

std::optional<qz::x11::OwnerAnswer> answer(qz::os::HelperRun &helper) {
    qz::x11::OwnerAnswer answer;
    if (!helper.receive(&answer, sizeof answer) || answer.complete != qz::x11::kComplete)
        return std::nullopt;
    return answer;
}

std::optional<qz::x11::OwnerAnswer> ask(qz::os::HelperRun &helper) {
    if (!helper.send(qz::x11::kAsk)) return std::nullopt;
    return answer(helper);
}

// Asks again, and whether pid holds a connection to the server now.
std::optional<qz::x11::OwnerAnswer> prove(qz::os::HelperRun &helper, pid_t pid) {
    const auto asked = static_cast<std::uint32_t>(pid);
    char request[1 + sizeof asked] = {qz::x11::kProve};
    std::memcpy(request + 1, &asked, sizeof asked);
    for (const char byte : request)
        if (!helper.send(byte)) return std::nullopt;
    return answer(helper);
}

}  // namespace

namespace qz::os {

bool believable(const x11::OwnerAnswer &answer, uid_t caller, uid_t overflow) {
    const bool ownUser = answer.serverUid == caller && caller != overflow;
    return answer.complete == x11::kComplete && answer.ownerPid != 0 &&
           answer.ownerPid <= INT32_MAX && (ownUser || answer.serverUid == 0);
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
    if (!first || !qz::os::believable(*first, geteuid(), qz::os::overflowUid())) return 0;
    const auto pid = static_cast<pid_t>(first->ownerPid);
    const int pidfd = qz::os::openPidfd(pid);
    if (pidfd < 0) return 0;
    // The process behind the pidfd, alive after the proof: the proof was
    // about it, not about a newcomer given the id meanwhile.
    const auto again = prove(helper, pid);
    helper.finish();
    if (!again || again->ownerPid != first->ownerPid || again->serverUid != first->serverUid ||
        again->connected != qz::x11::kConnected || qz::os::pidfdExited(pidfd)) {
        close(pidfd);
        return 0;
    }
    qz::os::leaveOwnerPidfd(pid, pidfd);
    if (processId) *processId = static_cast<DWORD>(pid);
    return static_cast<DWORD>(pid);
}
