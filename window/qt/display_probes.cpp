/*
 * Checks before the toolkit starts whether an X server or a Wayland compositor answers. For X, a
 * child process makes the blocking xcb_connect and writes one byte, 'y' or 'n', into a
 * close-on-exec pipe. The parent polls that pipe until a deadline, kills a child that has stayed
 * silent and always reaps it. For Wayland, the socket path is built from the environment, and the
 * socket is tried with one non-blocking connect and then closed.
 */
#include "display_probes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace talvex {

namespace {

// Waits for the one byte the child writes, or its end, until the deadline.
// The byte, or 0 when the deadline passed first.
char awaitAnswer(int fd, std::chrono::steady_clock::time_point deadline) {
    // The time left is worked out again on each pass, so a poll interrupted by a signal and
    // retried still ends at the same deadline.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, int(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        // A timeout gives 0, which means silent; any other poll error counts as a refusal, 'n'.
        if (polled <= 0) return polled == 0 ? 0 : 'n';
        char answer = 'n';  // an end without a byte: the child failed
        ssize_t got;
        // A read of 0 bytes means the child closed its end without writing, and answer keeps its
        // 'n'.
        do got = read(fd, &answer, 1);
        while (got < 0 && errno == EINTR);
        return answer;
    }
}

}  // namespace

XAnswer xDisplayAnswers(const char *display, int seconds) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return XAnswer::Yes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return XAnswer::Yes;
    }
    // xcb_connect can block for ever on a server that accepts but never answers; running it in the
    // child lets the parent give up by killing it.
    if (child == 0) {
        close(fds[0]);
        xcb_connection_t *connection = xcb_connect(display, nullptr);
        const char answer = xcb_connection_has_error(connection) == 0 ? 'y' : 'n';
        ssize_t written;
        do written = write(fds[1], &answer, 1);
        while (written < 0 && errno == EINTR);
        // _exit ends the child without running the parent's exit handlers or flushing the stdio
        // buffers it inherited.
        _exit(0);
    }
    // With the parent's copy of the write end closed, the child's exit is seen as end-of-file
    // rather than an endless wait.
    close(fds[1]);
    const char answer = awaitAnswer(fds[0], deadline);
    close(fds[0]);
    // Only a child that missed the deadline is killed, but every child is reaped, so none is left
    // as a zombie.
    if (answer == 0) kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (answer == 'y') return XAnswer::Yes;
    return answer == 0 ? XAnswer::Silent : XAnswer::Refused;
}

bool waylandReachable() {
    if (const char *handed = std::getenv("WAYLAND_SOCKET"); handed && *handed) return true;
    const char *name = std::getenv("WAYLAND_DISPLAY");
    // For example, with WAYLAND_DISPLAY unset and XDG_RUNTIME_DIR=/run/user/1000, the path tried
    // is /run/user/1000/wayland-0.
    if (!name || !*name) name = "wayland-0";
    std::string path = name;
    if (name[0] != '/') {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        path = std::string(runtime) + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path has to fit together with its terminating null, which the memcpy below copies as the
    // last of size+1 bytes.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Not blocking: a compositor whose queue is full counts as unreachable.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

}  // namespace talvex
