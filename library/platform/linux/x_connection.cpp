#include "x_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qz::os::x11 {

namespace {

sigset_t onlyPipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    return pipe;
}

bool pipePending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

Deadline::Deadline() : end_(std::chrono::steady_clock::now() + kCallTimeLimit) {
    // A server that stops reading would have libxcb's write raise SIGPIPE
    // in this thread: held back for the call, and taken back if it was ours.
    const sigset_t pipe = onlyPipe();
    pthread_sigmask(SIG_BLOCK, &pipe, &callerMask_);
    pipeWasPending_ = pipePending();
}

Deadline::~Deadline() {
    if (started_) {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        wake_.notify_one();
        pthread_join(thread_, nullptr);
    }
    if (!pipeWasPending_ && pipePending()) {
        const sigset_t pipe = onlyPipe();
        const timespec now{};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &callerMask_, nullptr);
}

int Deadline::remainingMs() const {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool Deadline::guard(int fd) {
    if (started_) return fd == fd_;
    fd_ = fd;
    // The watch never runs a handler of the program's: it starts with every
    // signal blocked, and the caller's mask is back as it was right after.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    started_ = pthread_create(&thread_, nullptr, &Deadline::watch, this) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started_;
}

void *Deadline::watch(void *self) {
    auto &deadline = *static_cast<Deadline *>(self);
    std::unique_lock lock(deadline.mutex_);
    if (!deadline.wake_.wait_until(lock, deadline.end_, [&] { return deadline.ended_; }))
        shutdown(deadline.fd_, SHUT_RDWR);
    return nullptr;
}

namespace {

// A connected, non-blocking stream socket to address, or -1. A listener
// with a full queue is tried again until the deadline.
int connectWithin(const sockaddr_un &address, socklen_t length, const Deadline &deadline) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0 ||
            errno == EISCONN)
            return fd;
        if (errno == EINTR) continue;
        if (errno != EAGAIN || deadline.remainingMs() == 0) break;
        poll(nullptr, 0, 5);  // interrupted or not, the loop checks the time again
    }
    close(fd);
    return -1;
}

// The server's socket for display number: the abstract name first, then the
// file, as libxcb tries them.
int connectLocal(int display, const Deadline &deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    char *path = address.sun_path + 1;  // sun_path[0] stays 0: the abstract name
    const int length =
        std::snprintf(path, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", display);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof address.sun_path - 1) return -1;
    const auto size = [](std::size_t pathBytes) {
        return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + pathBytes);
    };
    int fd = connectWithin(address, size(1 + length), deadline);
    if (fd >= 0) return fd;
    std::memmove(address.sun_path, path, length + 1);
    return connectWithin(address, size(length + 1), deadline);
}

pid_t peerPid(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.pid : 0;
}

// The user's credentials for display number on this machine, as libxcb
// would send them; none where the authority file is missing or is not a
// plain file (a pipe there could hold the call forever).
class Authority {
  public:
    explicit Authority(int display) {
        const Xau *au = xau();
        if (!au) return;
        const char *file = au->fileName();
        struct stat status {};
        if (!file || stat(file, &status) != 0 || !S_ISREG(status.st_mode)) return;
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0) return;
        char number[16];
        std::snprintf(number, sizeof number, "%d", display);
        char cookie[] = "MIT-MAGIC-COOKIE-1";
        char *types[] = {cookie};
        const int typeLengths[] = {static_cast<int>(sizeof cookie - 1)};
        record_ = au->getBestAuthByAddr(FamilyLocal, static_cast<unsigned short>(std::strlen(host)),
                                        host, static_cast<unsigned short>(std::strlen(number)),
                                        number, 1, types, typeLengths);
        if (!record_) return;
        info_.namelen = record_->name_length;
        info_.name = record_->name;
        info_.datalen = record_->data_length;
        info_.data = record_->data;
    }
    ~Authority() {
        if (record_) xau()->disposeAuth(record_);
    }
    Authority(const Authority &) = delete;
    Authority &operator=(const Authority &) = delete;

    xcb_auth_info_t *info() { return record_ ? &info_ : nullptr; }

  private:
    ::Xauth *record_ = nullptr;
    xcb_auth_info_t info_{};
};

}  // namespace

bool Connection::open() {
    close();
    const Xcb *x = xcb();
    const char *name = std::getenv("DISPLAY");
    if (!x || !name || !*name) return false;
    char *host = nullptr;
    int display = 0, screen = 0;
    if (!x->parseDisplay(name, &host, &display, &screen)) return false;
    const bool local = host && (host[0] == '\0' || std::strcmp(host, "unix") == 0);
    std::free(host);
    if (!local) return false;

    deadline_.emplace();
    socket_ = connectLocal(display, *deadline_);
    if (socket_ < 0 || !deadline_->guard(socket_)) {
        close();
        return false;
    }
    serverPid_ = peerPid(socket_);
    struct stat socketStatus {};
    if (fstat(socket_, &socketStatus) != 0) {
        close();
        return false;
    }
    socketInode_ = socketStatus.st_ino;
    opener_ = getpid();
    const int forXcb = fcntl(socket_, F_DUPFD_CLOEXEC, 0);
    if (forXcb < 0) {
        close();
        return false;
    }
    xcbSocket_ = forXcb;
    {
        Authority authority(display);
        connection_ = x->connectToFd(forXcb, authority.info());  // forXcb is libxcb's now
    }
    if (x->connectionHasError(connection_)) {
        close();
        return false;
    }
    const xcb_setup_t *setup = x->getSetup(connection_);
    resourceIdMask_ = setup->resource_id_mask;
    xcb_screen_iterator_t screens = x->setupRootsIterator(setup);
    for (int i = 0; i < screen && screens.rem > 0; ++i) x->screenNext(&screens);
    if (screens.rem <= 0) {
        close();
        return false;
    }
    root_ = screens.data->root;
    return true;
}

// Both numbers still hold the socket this process made: a socket's inode is
// its own, and only a duplicate of ours can show it.
bool Connection::stillOurs() const {
    if (getpid() != opener_) return false;
    for (const int fd : {socket_, xcbSocket_}) {
        struct stat status {};
        if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_ino != socketInode_)
            return false;
    }
    return true;
}

// Lets go of a connection that is not provably ours any more. libxcb's own
// record of it stays allocated: freeing it would shut down and close
// whatever now has its number.
void Connection::forget() {
    connection_ = nullptr;
    socket_ = xcbSocket_ = -1;
    close();
}

bool Connection::resume() {
    if (!connection_) return false;
    if (!stillOurs()) {
        forget();
        return false;
    }
    deadline_.emplace();
    if (!deadline_->guard(socket_) || xcb()->connectionHasError(connection_)) {
        deadline_.reset();
        return false;
    }
    return true;
}

void Connection::close() {
    deadline_.reset();  // the watch has ended: nothing touches the socket after this
    if (connection_) {
        xcb()->disconnect(connection_);  // also for the error object of a failed connect
        connection_ = nullptr;
    }
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    xcbSocket_ = -1;
    socketInode_ = 0;
    opener_ = 0;
    root_ = 0;
    resourceIdMask_ = 0;
    serverPid_ = 0;
}

}  // namespace qz::os::x11
