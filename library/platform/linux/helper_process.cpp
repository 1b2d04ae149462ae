#include "helper_process.h"

#include <fcntl.h>
#include <linux/sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "helper_path.h"
#include "pidfd.h"
#include "x11_helper_protocol.h"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace qz::os {

namespace {

// Everything the child needs, made before the clone: between the clone and
// the exec the child only makes system calls.
struct Launch {
    char path[PATH_MAX + 64] = {};
    std::string environment[3];
    char *envp[4] = {};
    char *argv[4] = {};
};

// The environment X needs, and no more; a value longer than any sane one
// is left out.
bool prepare(Launch &launch, const char *mode, const char *argument) {
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display || !x11HelperPath(launch.path, sizeof launch.path)) return false;
    static constexpr const char *kNames[] = {"DISPLAY", "XAUTHORITY", "HOME"};
    static constexpr std::size_t kLongestValue = 4096;
    std::size_t count = 0;
    for (const char *name : kNames) {
        const char *value = std::getenv(name);
        if (!value || std::strlen(value) > kLongestValue) continue;
        launch.environment[count] = std::string(name) + "=" + value;
        launch.envp[count] = launch.environment[count].data();
        ++count;
    }
    static char helperName[] = "qztalvex-x11";
    launch.argv[0] = helperName;
    launch.argv[1] = const_cast<char *>(mode);
    launch.argv[2] = const_cast<char *>(argument);
    return true;
}

// The kernel's record of a signal's handling, for rt_sigaction itself.
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask[64 / (8 * sizeof(unsigned long))];
};

#if defined(__clang__) || defined(__GNUC__)
#define QZ_RAW_CHILD __attribute__((no_sanitize("address", "thread", "undefined")))
#else
#define QZ_RAW_CHILD
#endif

[[noreturn]] QZ_RAW_CHILD void leave(long status) noexcept {
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

// The helper proper: a child of the supervisor below, which it does not
// outlive, with no signal blocked; then the program.
[[noreturn]] QZ_RAW_CHILD void runHelper(long supervisor, const Launch &launch) noexcept {
    syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (syscall(SYS_getppid) != supervisor) leave(127);
    const unsigned long none[sizeof KernelSigaction::mask / sizeof(unsigned long)] = {};
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, none, nullptr, sizeof none);
    syscall(SYS_execve, launch.path, launch.argv, launch.envp);
    leave(127);
}

// The host's child, from the clone on: system calls alone, no library state
// (locks, the allocator, the sanitizers' records) that the clone may have
// copied half-changed. An exec would have the kernel report the child's end
// with SIGCHLD again, so this process never execs: it starts the helper as
// its own child, passes SIGTERM on to it and ends when it ends, with its
// status. Every signal stays blocked here; they are taken one by one.
[[noreturn]] QZ_RAW_CHILD void superviseHelper(int channel, const Launch &launch) noexcept {
    // The host, for the helper to watch: alive now, as it waits in the call.
    const long host = syscall(SYS_pidfd_open, syscall(SYS_getppid), 0);
    const long channelCopy = syscall(SYS_fcntl, channel, F_DUPFD, 16);
    const long hostCopy = syscall(SYS_fcntl, host, F_DUPFD, 16);
    if (host < 0 || channelCopy < 0 || hostCopy < 0 ||
        syscall(SYS_dup3, channelCopy, x11::kChannelFd, 0) != x11::kChannelFd ||
        syscall(SYS_dup3, hostCopy, x11::kHostFd, 0) != x11::kHostFd)
        leave(127);
    if (syscall(SYS_close_range, x11::kHostFd + 1, ~0U, 0) != 0) {
        for (long fd = x11::kHostFd + 1; fd < 65536; ++fd) syscall(SYS_close, fd);
    }
    for (long fd = 0; fd < 3; ++fd) syscall(SYS_close, fd);
    if (syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDWR) != 0 ||
        syscall(SYS_dup3, 0, 1, 0) != 1 || syscall(SYS_dup3, 0, 2, 0) != 2)
        leave(127);
    // Out of the host's session and process group: the terminal's signals
    // and the host's kill(0, ...) are the host's.
    syscall(SYS_setsid);
    // Every signal handled by default, none ignored: the host's handlers
    // and ignored signals are the host's.
    const KernelSigaction byDefault{};
    for (long signal = 1; signal <= 64; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            syscall(SYS_rt_sigaction, signal, &byDefault, nullptr, sizeof byDefault.mask);

    const long self = syscall(SYS_getpid);
    clone_args fork{};
    fork.exit_signal = SIGCHLD;
    long helper = syscall(SYS_clone3, &fork, sizeof fork);
    if (helper < 0 && errno == ENOSYS) helper = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (helper == 0) runHelper(self, launch);
    if (helper < 0) leave(127);

    unsigned long waited[sizeof KernelSigaction::mask / sizeof(unsigned long)] = {};
    for (const int signal : {SIGTERM, SIGCHLD}) {
        const unsigned bit = static_cast<unsigned>(signal - 1);
        waited[bit / (8 * sizeof(unsigned long))] |= 1UL << (bit % (8 * sizeof(unsigned long)));
    }
    for (;;) {
        const long signal = syscall(SYS_rt_sigtimedwait, waited, nullptr, nullptr, sizeof waited);
        if (signal == SIGTERM) syscall(SYS_kill, helper, SIGTERM);
        int status = 0;
        if (signal == SIGCHLD && syscall(SYS_wait4, helper, &status, WNOHANG, nullptr) == helper)
            leave(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
}

// A child with a pidfd and no exit signal: no SIGCHLD, and invisible to a
// waitpid or wait that does not ask for such children (__WALL, __WCLONE).
// Returns as fork does: the child's id, 0 in the child, -1 on failure.
long cloneQuietly(int *pidfd) {
    clone_args args{};
    args.flags = CLONE_PIDFD;
    args.pidfd = reinterpret_cast<std::uintptr_t>(pidfd);
    args.exit_signal = 0;
    long pid = syscall(SYS_clone3, &args, sizeof args);
#if defined(__x86_64__) || defined(__aarch64__) || defined(__i386__)
    // Kernels before 5.3, or a filter that turns clone3 away: clone, whose
    // third argument takes the pidfd on these machines.
    if (pid < 0 && errno == ENOSYS)
        pid = syscall(SYS_clone, CLONE_PIDFD, nullptr, pidfd, nullptr, 0);
#endif
    return pid;
}

int millisecondsLeft(Deadline deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

// Waits for the process to exit, until the deadline; a signal that cuts
// the wait short does not end it.
bool waitForExit(int pidfd, Deadline deadline) {
    for (;;) {
        pollfd ready{pidfd, POLLIN, 0};
        const int count = poll(&ready, 1, millisecondsLeft(deadline));
        if (count >= 0) return count > 0;
        if (errno != EINTR) return false;
    }
}

}  // namespace

void endHelper(HelperChild child, int signal, Deadline deadline) {
    if (child.pidfd < 0) return;
    if (signal != 0) signalPidfd(child.pidfd, signal);
    if (!waitForExit(child.pidfd, deadline)) {
        signalPidfd(child.pidfd, SIGKILL);
        // Killed, it goes at once, unless it is stuck in the kernel (a dead
        // file server): then it is left to go later rather than waited for.
        waitForExit(child.pidfd, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    }
    siginfo_t info{};
    while (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(child.pidfd), &info,
                  WEXITED | WNOHANG | __WALL) != 0 &&
           errno == EINTR) {
    }
    close(child.pidfd);
}

HelperRun::HelperRun(const char *mode, const char *argument, Deadline deadline)
    : deadline_(deadline) {
    Launch launch;
    if (!prepare(launch, mode, argument)) return;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    // No handler of the host's may run in the child: every signal is held
    // back from the clone until the child has reset their handling.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    int pidfd = -1;
    const long pid = cloneQuietly(&pidfd);
    if (pid == 0) superviseHelper(pair[1], launch);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(pair[1]);
    if (pid < 0) {  // not allowed to make processes (RLIMIT_NPROC, a seccomp filter)
        close(pair[0]);
        return;
    }
    child_ = {pidfd, static_cast<pid_t>(pid)};
    channel_ = pair[0];
}

HelperRun::~HelperRun() {
    finish();
}

bool HelperRun::send(char byte) {
    if (channel_ < 0) return false;
    for (;;) {
        const ssize_t sent = ::send(channel_, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == 1) return true;
        if (sent < 0 && errno == EINTR) continue;
        return false;
    }
}

bool HelperRun::receive(void *record, std::size_t size) {
    if (channel_ < 0) return false;
    auto *into = static_cast<char *>(record);
    std::size_t got = 0;
    while (got < size) {
        pollfd ready{channel_, POLLIN, 0};
        const int count = poll(&ready, 1, remainingMs());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;  // the deadline
        const ssize_t read = recv(channel_, into + got, size - got, MSG_DONTWAIT);
        if (read > 0) {
            got += static_cast<std::size_t>(read);
        } else if (read == 0 || (errno != EINTR && errno != EAGAIN)) {
            return false;  // the helper has gone
        }
    }
    return true;
}

void HelperRun::finish() {
    if (channel_ >= 0) close(channel_);
    channel_ = -1;
    endHelper(child_, 0, deadline_);
    child_ = {};
}

HelperChild HelperRun::release() {
    if (channel_ >= 0) close(channel_);
    channel_ = -1;
    const HelperChild child = child_;
    child_ = {};
    return child;
}

int HelperRun::remainingMs() const {
    return millisecondsLeft(deadline_);
}

}  // namespace qz::os
