// A connection of our own to the local X server that $DISPLAY names, and
// the time limit that every call keeps while it talks to the server.
//
// Everything a server says is taken as a value: a server that refuses, goes
// away or never answers makes the call fail, never end or hang the program.
// libxcb itself waits without a limit, so each call carries a deadline: a
// small thread of ours, with every signal blocked, sleeps until the call
// ends or the deadline passes, and at the deadline shuts the socket down,
// which fails whatever libxcb is waiting for and every request after it.
// For as long as a call talks to the server, SIGPIPE is blocked in its
// thread; one that the call raised is taken back before it returns.
// The socket is ours (made and connected here, with its own deadline); libxcb
// works on a duplicate of it, so the descriptor the watch shuts down stays
// open until the watch has ended.
//
// Only local servers are reached (":N", "unix:N"): a process id that a
// server reports means something here only when the server runs on this
// machine, and a host name would need a lookup that nothing can bound.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "x_client.h"

namespace qz::os::x11 {

// How long one call may talk to the server, connecting included.
inline constexpr std::chrono::milliseconds kCallTimeLimit{1500};

class Deadline {
  public:
    Deadline();
    ~Deadline();  // the watch has ended when this returns
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    // Milliseconds left, 0 once it has passed.
    int remainingMs() const;
    // From now on fd is shut down at the deadline. False if the watch could
    // not be started.
    bool guard(int fd);

  private:
    static void *watch(void *self);

    const std::chrono::steady_clock::time_point end_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ended_ = false;
    int fd_ = -1;
    bool started_ = false;
    pthread_t thread_{};
    sigset_t callerMask_{};
    bool pipeWasPending_ = false;
};

class Connection {
  public:
    Connection() = default;
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects and starts the call's time limit. False (and closed) if there
    // is no X library, no local display or no answer in time.
    bool open();
    // A fresh time limit for a connection kept from an earlier call. False
    // when it is gone: dropped by the server, or no longer provably ours
    // (another process since fork, or a program that closed our descriptors
    // and put files of its own on their numbers), in which case it is let
    // go without a byte written to or a descriptor closed of what now sits
    // there.
    bool resume();
    // Ends the call's time limit; the connection stays open.
    void pause() { deadline_.reset(); }
    void close();

    bool isOpen() const { return connection_ != nullptr; }
    xcb_connection_t *get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    // Whether window is one of the server's own (the root, say), made by no client.
    bool madeByServer(std::uint32_t window) const { return (window & ~resourceIdMask_) == 0; }
    // The server's process as this system numbers it; 0 if unknown.
    pid_t serverPid() const { return serverPid_; }

  private:
    bool stillOurs() const;
    void forget();

    std::optional<Deadline> deadline_;
    int socket_ = -1;     // ours; libxcb holds a duplicate
    int xcbSocket_ = -1;  // that duplicate
    ino_t socketInode_ = 0;
    pid_t opener_ = 0;
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint32_t resourceIdMask_ = 0;
    pid_t serverPid_ = 0;
};

}  // namespace qz::os::x11
