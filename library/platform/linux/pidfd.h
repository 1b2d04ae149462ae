// Process descriptors (pidfds): a process named without the race of its id,
// which the kernel may give to a newcomer once the process is gone.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace qz::os {

// A pidfd for pid, close-on-exec; -1 with errno on failure.
int openPidfd(pid_t pid);

// Whether the process behind pidfd has ended (a pidfd turns readable then).
// True also when that cannot be told: act on nothing then.
bool pidfdExited(int pidfd);

// The process id in the text of a pidfd's /proc/self/fdinfo entry (its
// "Pid:" line); nothing for any other descriptor's text.
std::optional<pid_t> pidInFdinfo(std::string_view fdinfo);

// Whether descriptor fd, a number kept from an earlier call, still is a
// pidfd for pid: a program may have closed it and put a file of its own on
// the number meanwhile.
bool isPidfdFor(int fd, pid_t pid);

// Sends signal to the process behind pidfd.
bool signalPidfd(int pidfd, int signal);

}  // namespace qz::os
