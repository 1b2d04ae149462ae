/*
 * Opens pidfds, polls them for exit, signals through them, and checks that a kept pidfd still
 * names the process it was kept for. keepPidfd records the fd's device and inode, the opening
 * process and the pid that /proc shows in the fd's fdinfo. stillKept rejects the record in any
 * other process, such as a fork child, or when the fd number now refers to another file. It then
 * compares the /proc pid then and now.
 */
#include "pidfd.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "proc_file.h"
#include "text.h"

namespace qz::os {

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    // Close-on-exec from the start: the kernel sets it on every pidfd.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

bool pidfdExited(int pidfd) {
    for (;;) {
        pollfd ready{pidfd, POLLIN, 0};
        // A zero timeout makes this a check, not a wait: the pidfd reads as ready once its process
        // has exited.
        const int count = poll(&ready, 1, 0);
        if (count >= 0) return count > 0;
        // Any error other than an interrupted call is taken as exited.
        if (errno != EINTR) return true;
    }
}

std::optional<pid_t> pidInFdinfo(std::string_view fdinfo) {
    while (const auto line = nextLine(fdinfo)) {
        const auto field = splitField(*line);
        if (!field || field->key != "Pid") continue;
        if (field->value == "-1") return -1;
        std::string_view value = field->value;
        const auto pid = takeDecimal(value);
        // Trailing text, zero and anything above pid_t's positive range all count as garbled.
        if (!pid || !value.empty() || *pid == 0 || *pid > 0x7fffffff) return std::nullopt;
        return static_cast<pid_t>(*pid);
    }
    return std::nullopt;
}

namespace {

// The process a pidfd names as /proc numbers processes, which is not this
// process's numbering when /proc was mounted for another pid namespace.
std::optional<pid_t> pidInProc(int fd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
    char text[1024];
    const ssize_t length = readFile(path, text, sizeof text);
    if (length <= 0) return std::nullopt;
    return pidInFdinfo(std::string_view(text, static_cast<std::size_t>(length)));
}

}  // namespace

KeptPidfd keepPidfd(int fd, pid_t pid) {
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) return {};
    const auto seen = pidInProc(fd);
    // An empty record is returned when the fd cannot be stat'd or /proc shows no positive pid for
    // it.
    if (!seen || *seen <= 0) return {};
    return {fd, pid, getpid(), status.st_dev, status.st_ino, *seen};
}

bool stillKept(const KeptPidfd &kept) {
    if (kept.fd < 0 || kept.opener != getpid()) return false;
    struct stat status {};
    if (fstat(kept.fd, &status) != 0 || status.st_dev != kept.device || status.st_ino != kept.inode)
        return false;
    // Compared as /proc numbers them, then and now.
    const auto named = pidInProc(kept.fd);
    // A "Pid: -1" now is accepted as the same process.
    return named && (*named == kept.pidInProc || *named == -1);
}

bool signalPidfd(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
    return syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
#else
    (void)pidfd;
    (void)signal;
    return false;
#endif
}

}  // namespace qz::os
