// Process descriptors (pidfds): a process named without the race of its id,
// which the kernel may give to a newcomer once the process is gone.
#pragma once

#include <sys/stat.h>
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
// "Pid:" line), -1 once that process has ended and been reaped; nothing for
// any other descriptor's text.
std::optional<pid_t> pidInFdinfo(std::string_view fdinfo);

// A pidfd kept beyond the call that opened it, with what proves it later.
struct KeptPidfd {
    int fd = -1;
    pid_t pid = 0;
    pid_t opener = 0;  // the process that opened it
    dev_t device = 0;
    ino_t inode = 0;
    pid_t pidInProc = 0;  // pid as /proc numbers it (another pid namespace's, maybe)
};

// Keeps fd, a pidfd for pid just opened by this process; fd -1 on failure
// (also without a /proc that shows it).
KeptPidfd keepPidfd(int fd, pid_t pid);

// Whether kept.fd still is that pidfd, its process alive or not: a fork
// child holds only a copy, and a program may have closed the number and put
// a file of its own on it meanwhile. The file's identity at keeping, and
// the process it names (or none, once it has gone), must both still hold.
bool stillKept(const KeptPidfd &kept);

// Sends signal to the process behind pidfd.
bool signalPidfd(int pidfd, int signal);

}  // namespace qz::os
