// Between the window routine (user32.cpp) and the process handles
// (process.cpp): the owner of a window, proved against pid reuse.
//
// The routine asks the helper which process made the window, opens a pidfd
// for that id, then asks again with the id: the window must still belong
// to it, and the process must now hold a connection to that same server.
// The id is only what the server noted when the client connected; a client
// that left its connection to a child and ended has its id given to a
// newcomer that holds none. Alive after the proof, the pidfd's process is
// the one the proof was about. It leaves
// that pidfd for OpenProcess, which the priority logic calls next, on the
// same thread, for the same id: the handle acts on the process the server
// named, or on nothing.
#pragma once

#include <sys/types.h>

#include <optional>

#include "x11_helper_protocol.h"

namespace qz::os {

// Whether an answer may be acted on by a process running as caller: it
// names a process, and comes from a display served by that same user or by
// root. A server of any other user could name any process it liked. The
// overflow uid (an owner a user namespace does not map) is nobody's own.
bool believable(const x11::OwnerAnswer &answer, uid_t caller, uid_t overflow);

// Leaves pidfd, proved to be pid's, for the next OpenProcess of pid on this
// thread; one left before and not taken is closed.
void leaveOwnerPidfd(pid_t pid, int pidfd);

// The pidfd left for pid on this thread, now the caller's; -1 when one was
// left for pid but can no longer be proved ours (the caller must then act
// on nothing); nothing when none was left for pid.
std::optional<int> takeOwnerPidfd(pid_t pid);

}  // namespace qz::os
