#include "helper_process.h"

#include <fcntl.h>
#include <linux/sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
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
#include <new>

#include "helper_path.h"
#include "pidfd.h"
#include "raw_clone.h"
#include "x11_helper_protocol.h"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif
#ifndef CLOSE_RANGE_UNSHARE
#define CLOSE_RANGE_UNSHARE 2
#endif

namespace qz::os {

namespace {

// The kernel's record of a signal's handling, for rt_sigaction itself.
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};
constexpr long kSignalSetSize = sizeof(std::uint64_t);

constexpr std::uint64_t bitOf(int signal) {
    return std::uint64_t{1} << (signal - 1);
}

// The supervisor's requests: SIGTERM is passed on to the helper; SIGHUP
// asks for the helper's end at once (the call's deadline).
constexpr int kPassOn = SIGTERM;
constexpr int kKillNow = SIGHUP;

constexpr std::size_t kLongestValue = 4096;
constexpr std::size_t kStackSize = 32 * 1024;

// Everything the supervisor and the helper need, made by the host before
// the clone in memory of the library's own, which lives as long as the
// supervisor does: after the clone they only read it and make system calls.
struct Launch {
    char path[PATH_MAX + 64] = {};
    char mode[16] = {};
    char argument[32] = {};
    char environment[3][16 + kLongestValue] = {};
    char *envp[4] = {};
    char *argv[4] = {};
    int channel = -1;  // the helper's end, as numbered in the host
    long supervisor = 0;
    KernelSigaction byDefault{};
    std::uint64_t noSignals = 0;
    std::uint64_t requests = bitOf(kPassOn) | bitOf(kKillNow) | bitOf(SIGCHLD);
    clone_args helperArgs{};
    ChildStack helperStack;
};

struct Memory {
    Launch launch;
    alignas(16) unsigned char helperStack[kStackSize];
    alignas(16) unsigned char supervisorStack[kStackSize];
};

// The environment X needs, and no more; a value longer than any sane one
// is left out.
bool prepare(Launch &launch, const char *mode, const char *argument) {
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display || !x11HelperPath(launch.path, sizeof launch.path)) return false;
    if (std::strlen(mode) >= sizeof launch.mode ||
        (argument && std::strlen(argument) >= sizeof launch.argument))
        return false;
    std::strcpy(launch.mode, mode);
    static constexpr const char *kNames[] = {"DISPLAY", "XAUTHORITY", "HOME"};
    std::size_t count = 0;
    for (const char *name : kNames) {
        const char *value = std::getenv(name);
        if (!value || std::strlen(value) > kLongestValue) continue;
        char *entry = launch.environment[count];
        std::snprintf(entry, sizeof launch.environment[count], "%s=%s", name, value);
        launch.envp[count++] = entry;
    }
    static char helperName[] = "qztalvex-x11";
    launch.argv[0] = helperName;
    launch.argv[1] = launch.mode;
    if (argument) {
        std::strcpy(launch.argument, argument);
        launch.argv[2] = launch.argument;
    }
    return true;
}

// ---- the helper, from its clone to its exec ---------------------------------

// A child of the supervisor, which it does not outlive, with every signal
// handled by default (ignored ones too: an exec keeps those) and none
// blocked; then the program, which replaces the shared memory with its own.
[[noreturn]] QZ_BARE_CHILD void startHelper(void *memory) {
    const Launch &launch = static_cast<Memory *>(memory)->launch;
    rawSyscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
    if (rawSyscall(SYS_getppid) != launch.supervisor) rawExit(127);
    for (long signal = 1; signal <= 64; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            rawSyscall(SYS_rt_sigaction, signal, reinterpret_cast<long>(&launch.byDefault), 0,
                       kSignalSetSize);
    rawSyscall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&launch.noSignals), 0,
               kSignalSetSize);
    rawSyscall(SYS_execve, reinterpret_cast<long>(launch.path), reinterpret_cast<long>(launch.argv),
               reinterpret_cast<long>(launch.envp));
    rawExit(127);
}

// ---- the supervisor ------------------------------------------------------------

constexpr unsigned long kLastFd = ~0U;

// Closes first to last, both included.
QZ_BARE_CHILD bool closeRange(unsigned long first, unsigned long last) {
    if (first > last) return true;
    if (rawSyscall(SYS_close_range, static_cast<long>(first), static_cast<long>(last), 0) == 0)
        return true;
    // Kernels before 5.9: one by one, up to the descriptor limit.
    struct {
        std::uint64_t current, maximum;
    } limit;
    limit.current = 0;
    if (rawSyscall(SYS_prlimit64, 0, RLIMIT_NOFILE, 0, reinterpret_cast<long>(&limit)) != 0)
        return false;
    const std::uint64_t end = limit.current < (1U << 20) ? limit.current : (1U << 20);
    for (unsigned long fd = first; fd <= last && fd < end; ++fd)
        rawSyscall(SYS_close, static_cast<long>(fd));
    return true;
}

// The channel on descriptor 3, the host's pidfd on 4, /dev/null on 0 to 2,
// nothing else: whatever numbers the two had, and within any descriptor
// limit that leaves room for seven.
QZ_BARE_CHILD bool placeDescriptors(long channel, long host) {
    const auto low = static_cast<unsigned long>(channel < host ? channel : host);
    const auto high = static_cast<unsigned long>(channel < host ? host : channel);
    if ((low > 0 && !closeRange(0, low - 1)) || !closeRange(low + 1, high - 1) ||
        !closeRange(high + 1, kLastFd))
        return false;
    const long channelCopy = rawSyscall(SYS_fcntl, channel, F_DUPFD, x11::kHostFd + 1);
    const long hostCopy = rawSyscall(SYS_fcntl, host, F_DUPFD, x11::kHostFd + 1);
    if (channelCopy < 0 || hostCopy < 0 ||
        rawSyscall(SYS_dup3, channelCopy, x11::kChannelFd, 0) != x11::kChannelFd ||
        rawSyscall(SYS_dup3, hostCopy, x11::kHostFd, 0) != x11::kHostFd ||
        !closeRange(x11::kHostFd + 1, kLastFd))
        return false;
    if (x11::kChannelFd != channel && x11::kHostFd != channel) rawSyscall(SYS_close, channel);
    if (x11::kChannelFd != host && x11::kHostFd != host) rawSyscall(SYS_close, host);
    static constexpr char kNull[] = "/dev/null";
    return rawSyscall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(kNull), O_RDWR) == 0 &&
           rawSyscall(SYS_dup3, 0, 1, 0) == 1 && rawSyscall(SYS_dup3, 0, 2, 0) == 2;
}

QZ_BARE_CHILD int exitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Kills the helper and waits until it has gone; then the supervisor ends.
[[noreturn]] QZ_BARE_CHILD void endWithHelper(long helper) {
    rawSyscall(SYS_kill, helper, SIGKILL);
    int status = 0;
    while (rawSyscall(SYS_wait4, helper, reinterpret_cast<long>(&status), 0, 0) == -EINTR) {
    }
    rawExit(exitStatus(status));
}

// The host's child, from the clone on. Every signal stays blocked here (the
// host blocked them for the clone); its requests and the helper's end are
// read from a signalfd, the host's end from its pidfd.
[[noreturn]] QZ_BARE_CHILD void supervise(void *memory) {
    auto &all = *static_cast<Memory *>(memory);
    Launch &launch = all.launch;
    const long host = rawSyscall(SYS_pidfd_open, rawSyscall(SYS_getppid), 0);
    if (host < 0 || !placeDescriptors(launch.channel, host)) rawExit(127);
    // Out of the host's session and process group: the terminal's signals
    // and the host's kill(0, ...) are the host's.
    rawSyscall(SYS_setsid);
    const long requests = rawSyscall(SYS_signalfd4, -1, reinterpret_cast<long>(&launch.requests),
                                     kSignalSetSize, SFD_CLOEXEC);
    if (requests < 0) rawExit(127);

    launch.supervisor = rawSyscall(SYS_getpid);
    long helper = rawClone3(&launch.helperArgs, sizeof launch.helperArgs, launch.helperStack,
                            startHelper, memory);
    if (helper == -ENOSYS)
        helper = rawClone(CLONE_VM | CLONE_VFORK | SIGCHLD, nullptr, launch.helperStack,
                          startHelper, memory);
    if (helper < 0) rawExit(127);

    for (;;) {
        pollfd ready[2];
        ready[0].fd = static_cast<int>(requests);
        ready[0].events = POLLIN;
        ready[0].revents = 0;
        ready[1].fd = x11::kHostFd;
        ready[1].events = POLLIN;
        ready[1].revents = 0;
        if (rawSyscall(SYS_ppoll, reinterpret_cast<long>(ready), 2, 0, 0, 0) < 0) continue;
        if (ready[1].revents) endWithHelper(helper);  // the host has gone
        signalfd_siginfo request;
        if (rawSyscall(SYS_read, requests, reinterpret_cast<long>(&request), sizeof request) !=
            static_cast<long>(sizeof request))
            continue;
        if (request.ssi_signo == kPassOn) rawSyscall(SYS_kill, helper, kPassOn);
        if (request.ssi_signo == kKillNow) endWithHelper(helper);
        int status = 0;
        if (request.ssi_signo == SIGCHLD &&
            rawSyscall(SYS_wait4, helper, reinterpret_cast<long>(&status), WNOHANG, 0) == helper)
            rawExit(exitStatus(status));
    }
}

// ---- the host's side -------------------------------------------------------

Memory *allocate() {
    void *memory = mmap(nullptr, sizeof(Memory), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return memory == MAP_FAILED ? nullptr : new (memory) Memory;
}

void giveBack(void *memory) {
    if (memory) munmap(memory, sizeof(Memory));
}

// The supervisor, sharing this process's memory, with no exit signal and a
// pidfd: no SIGCHLD, and invisible to a waitpid or wait that does not ask
// for such children (__WALL, __WCLONE). Its id, or -errno.
long startSupervisor(Memory &memory, int *pidfd) {
    const ChildStack stack{memory.supervisorStack, sizeof memory.supervisorStack};
    clone_args args{};
    args.flags = CLONE_VM | CLONE_PIDFD;
    args.pidfd = reinterpret_cast<std::uintptr_t>(pidfd);
    args.exit_signal = 0;
    long pid = rawClone3(&args, sizeof args, stack, supervise, &memory);
    // Kernels before 5.3, or a filter that turns clone3 away (container
    // runtimes' default profiles): clone.
    if (pid == -ENOSYS) pid = rawClone(CLONE_VM | CLONE_PIDFD, pidfd, stack, supervise, &memory);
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
    bool gone = waitForExit(child.pidfd, deadline);
    if (!gone) {
        signalPidfd(child.pidfd, kKillNow);
        // Killed, the helper goes at once, unless it is stuck in the kernel
        // (a dead file server): then it is left to go later rather than
        // waited for, and its supervisor with it, which reaps it first.
        gone = waitForExit(child.pidfd,
                           std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    }
    siginfo_t info{};
    while (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(child.pidfd), &info,
                  WEXITED | WNOHANG | __WALL) != 0 &&
           errno == EINTR) {
    }
    close(child.pidfd);
    if (gone) giveBack(child.memory);
}

void forgetHelperMemory(HelperChild child) {
    giveBack(child.memory);
}

HelperRun::HelperRun(const char *mode, const char *argument, Deadline deadline)
    : deadline_(deadline) {
    Memory *memory = allocate();
    if (!memory) return;
    Launch &launch = memory->launch;
    int pair[2];
    if (!prepare(launch, mode, argument) ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        giveBack(memory);
        return;
    }
    launch.channel = pair[1];
    launch.helperArgs.flags = CLONE_VM | CLONE_VFORK;
    launch.helperArgs.exit_signal = SIGCHLD;
    launch.helperStack = {memory->helperStack, sizeof memory->helperStack};
    // No handler of the host's may run in the supervisor: every signal,
    // the C library's own too, is held back from the clone on; the
    // supervisor keeps them so, the helper lets them go before its exec.
    const std::uint64_t all = ~std::uint64_t{0};
    std::uint64_t previous = 0;
    rawSyscall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&all),
               reinterpret_cast<long>(&previous), kSignalSetSize);
    int pidfd = -1;
    const long pid = startSupervisor(*memory, &pidfd);
    rawSyscall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&previous), 0,
               kSignalSetSize);
    close(pair[1]);
    if (pid < 0) {  // not allowed to make processes (RLIMIT_NPROC, a seccomp filter)
        close(pair[0]);
        giveBack(memory);
        return;
    }
    child_ = {pidfd, static_cast<pid_t>(pid), memory};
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
    if (channel_ >= 0) {
        shutdown(channel_, SHUT_RDWR);
        close(channel_);
    }
    channel_ = -1;
    endHelper(child_, 0, deadline_);
    child_ = {};
}

HelperChild HelperRun::release(int &channel) {
    channel = channel_;
    channel_ = -1;
    const HelperChild child = child_;
    child_ = {};
    return child;
}

int HelperRun::remainingMs() const {
    return millisecondsLeft(deadline_);
}

}  // namespace qz::os
