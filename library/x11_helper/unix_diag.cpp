/*
 * Decides whether a process holds a connection to a listening Unix socket. The socket inodes among
 * its descriptors come from /proc; a NETLINK_SOCK_DIAG dump of every Unix socket is then parsed
 * record by record into the peers of those inodes and the inodes bound to one of the given names.
 * The answer is yes only when the dump ended with NLMSG_DONE, no list failed to grow, and some
 * peer is a bound socket.
 */
#include "unix_diag.h"

#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qz::x11 {

namespace {

template <typename Record>
Record recordAt(const std::uint8_t *at) {
    Record record;
    std::memcpy(&record, at, sizeof record);
    return record;
}

constexpr std::size_t align4(std::size_t bytes) {
    return (bytes + 3) & ~std::size_t{3};
}

// A growing array of numbers, in memory of malloc's.
struct Numbers {
    std::uint32_t *items = nullptr;
    std::size_t count = 0, capacity = 0;
    bool failed = false;

    ~Numbers() { std::free(items); }
    void add(std::uint32_t value) {
        if (count == capacity) {
            // Capacity runs 64, 128, 256 and so on; when realloc fails the value is dropped and
            // failed stays set, so callers check failed rather than count.
            const std::size_t grown = capacity ? capacity * 2 : 64;
            void *more = std::realloc(items, grown * sizeof *items);
            if (!more) {
                failed = true;
                return;
            }
            items = static_cast<std::uint32_t *>(more);
            capacity = grown;
        }
        items[count++] = value;
    }
    bool holds(std::uint32_t value) const {
        for (std::size_t i = 0; i < count; ++i)
            if (items[i] == value) return true;
        return false;
    }
};

// The socket inodes among pid's descriptors ("socket:[N]" links).
bool socketsOf(std::uint32_t pid, Numbers &inodes) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/fd", static_cast<unsigned>(pid));
    DIR *fds = opendir(path);
    if (!fds) return false;
    while (const dirent *entry = readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        char link[320], target[64];
        std::snprintf(link, sizeof link, "%s/%s", path, entry->d_name);
        // One byte is kept for the terminator written next, since readlink writes none.
        const ssize_t length = readlink(link, target, sizeof target - 1);
        if (length <= 0) continue;
        target[length] = '\0';
        unsigned long inode = 0;
        char end = 0;
        // The %c must read the closing bracket: "socket:[4711]" yields 4711, while targets such as
        // pipes or files match nothing.
        if (std::sscanf(target, "socket:[%lu%c", &inode, &end) == 2 && end == ']' &&
            inode <= UINT32_MAX)
            inodes.add(static_cast<std::uint32_t>(inode));
    }
    closedir(fds);
    return !inodes.failed;
}

struct Search {
    const Numbers *own;
    const std::string_view *names;
    std::size_t count;
    Numbers peers;  // the other ends of the process's sockets
    Numbers bound;  // sockets bound to one of the names
};

void look(const UnixSocket &socket, void *context) {
    auto &search = *static_cast<Search *>(context);
    if (socket.peer != 0 && search.own->holds(socket.inode)) search.peers.add(socket.peer);
    for (std::size_t i = 0; i < search.count; ++i)
        if (socket.name == search.names[i]) search.bound.add(socket.inode);
}

}  // namespace

DiagPart readUnixDiag(const std::uint8_t *data, std::size_t size,
                      void (*each)(const UnixSocket &, void *), void *context) {
    std::size_t at = 0;
    while (size - at >= sizeof(nlmsghdr)) {
        const auto header = recordAt<nlmsghdr>(data + at);
        // The header's length must cover itself and stay within the bytes left before anything
        // past it is read.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - at)
            return DiagPart::Bad;
        if (header.nlmsg_type == NLMSG_DONE) return DiagPart::Done;
        if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY) return DiagPart::Bad;  // NLMSG_ERROR too
        const std::uint8_t *body = data + at + sizeof(nlmsghdr);
        const std::size_t bodySize = header.nlmsg_len - sizeof(nlmsghdr);
        if (bodySize < sizeof(unix_diag_msg)) return DiagPart::Bad;
        const auto message = recordAt<unix_diag_msg>(body);
        UnixSocket socket;
        socket.inode = message.udiag_ino;
        std::size_t attribute = align4(sizeof(unix_diag_msg));
        // Checking bodySize > attribute first keeps the subtraction from wrapping once padding has
        // pushed attribute past the end.
        while (bodySize > attribute && bodySize - attribute >= sizeof(rtattr)) {
            const auto head = recordAt<rtattr>(body + attribute);
            if (head.rta_len < sizeof(rtattr) || head.rta_len > bodySize - attribute)
                return DiagPart::Bad;
            const std::uint8_t *value = body + attribute + sizeof(rtattr);
            const std::size_t length = head.rta_len - sizeof(rtattr);
            if (head.rta_type == UNIX_DIAG_NAME)
                socket.name = std::string_view(reinterpret_cast<const char *>(value), length);
            if (head.rta_type == UNIX_DIAG_PEER && length >= sizeof(std::uint32_t))
                socket.peer = recordAt<std::uint32_t>(value);
            attribute += align4(head.rta_len);
        }
        each(socket, context);
        // The last record's padding may be left out.
        const std::size_t step = align4(header.nlmsg_len);
        // With nlmsg_len 45 and 45 bytes left, align4 gives 48, so the step is clamped to 45 and
        // at lands exactly on size.
        at += step < size - at ? step : size - at;
    }
    // A datagram used up exactly without NLMSG_DONE asks for another; leftover bytes shorter than
    // a header make the dump Bad.
    return at == size ? DiagPart::More : DiagPart::Bad;
}

bool holdsConnectionTo(std::uint32_t pid, const std::string_view *names, std::size_t count) {
    Numbers own;
    // A process without sockets cannot hold a connection, so no dump is needed.
    if (!socketsOf(pid, own) || own.count == 0) return false;
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return false;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    // Every socket state is asked for, each record carrying its bound name and its peer's inode.
    ask.request.udiag_states = ~0U;
    ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    Search search{&own, names, count, {}, {}};
    DiagPart part = DiagPart::Bad;
    if (send(fd, &ask, sizeof ask, 0) == static_cast<ssize_t>(sizeof ask)) {
        alignas(nlmsghdr) static std::uint8_t buffer[32 * 1024];
        // Datagrams are read until one ends in NLMSG_DONE or fails to parse; EINTR retries, while
        // a zero or failed recv ends it as Bad.
        for (part = DiagPart::More; part == DiagPart::More;) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            part = got > 0 ? readUnixDiag(buffer, static_cast<std::size_t>(got), look, &search)
                           : DiagPart::Bad;
        }
    }
    close(fd);
    // A cut-short dump or a dropped number could hide the peer, so both mean no.
    if (part != DiagPart::Done || search.peers.failed || search.bound.failed) return false;
    // A peer that is itself bound to a server name is the server's end of a connection the process
    // holds.
    for (std::size_t i = 0; i < search.peers.count; ++i)
        if (search.bound.holds(search.peers.items[i])) return true;
    return false;
}

}  // namespace qz::x11
