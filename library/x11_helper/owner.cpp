// The owner is the process of the client that created the window, as the
// server itself knows it from the client's socket (the X Resource
// extension's client-id query). The server is asked for this helper's own
// process alongside: unless it names this very process, it numbers
// processes otherwise than this system (another pid namespace, or a relay in
// front of it) and its answer is worth nothing. Only where the server lacks
// the query does the window's _NET_WM_PID stand in, which any client can
// write. Windows the server made itself (the root) have no owner.
//
// A process id is only what the server noted when the client connected:
// that client may have left its connection to a child and ended, and its
// id gone to a newcomer. So the library, holding a pidfd for the id, asks
// again with the id: the helper then says whether that process now holds
// a connection to this server (a socket whose other end is bound to the
// address the server listens on), and a process that holds none is not
// believed to be the owner.

#include "owner.h"

#include <sys/socket.h>
#include <unistd.h>
#include <xcb/res.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "client_ids.h"
#include "display.h"
#include "unix_diag.h"
#include "x11_helper_protocol.h"

namespace qz::x11 {

namespace {

// A reply of libxcb's, freed when it goes.
template <typename Reply>
struct Owned {
    Reply *reply;
    ~Owned() { std::free(reply); }
    Reply *operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};
template <typename Reply>
Owned(Reply *) -> Owned<Reply>;

// Whether the server answers client-id queries (X Resource 1.2 or later).
bool offersClientIds(const Display &x) {
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(x.get(), &xcb_res_id);
    if (!extension || !extension->present) return false;
    const Owned version{
        xcb_res_query_version_reply(x.get(), xcb_res_query_version(x.get(), 1, 2), nullptr)};
    return version && (version->server_major > 1 ||
                       (version->server_major == 1 && version->server_minor >= 2));
}

std::uint32_t creatorPid(const Display &x, std::uint32_t window) {
    const xcb_res_client_id_spec_t wanted[] = {
        {window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID},
        {x.ownClient(), XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID},
    };
    const Owned ids{xcb_res_query_client_ids_reply(
        x.get(), xcb_res_query_client_ids(x.get(), 2, wanted), nullptr)};
    if (!ids) return 0;
    const auto *reply = reinterpret_cast<const std::uint8_t *>(ids.reply);
    const std::size_t size = 32 + std::size_t{ids->length} * 4;
    const auto self = clientPid(reply, size, x.ownClient());
    if (!self || *self != static_cast<std::uint32_t>(getpid())) return 0;
    const auto owner = clientPid(reply, size, x.clientOf(window));
    return owner ? *owner : 0;
}

std::uint32_t claimedPid(const Display &x, std::uint32_t window) {
    static constexpr char kName[] = "_NET_WM_PID";
    const Owned atom{xcb_intern_atom_reply(
        x.get(), xcb_intern_atom(x.get(), 1, sizeof kName - 1, kName), nullptr)};
    if (!atom || atom->atom == XCB_ATOM_NONE) return 0;  // no client on this server ever set one
    const Owned property{xcb_get_property_reply(
        x.get(), xcb_get_property(x.get(), 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr)};
    if (!property || property->type != XCB_ATOM_CARDINAL || property->format != 32 ||
        xcb_get_property_value_length(property.reply) != 4)
        return 0;
    std::uint32_t pid;
    std::memcpy(&pid, xcb_get_property_value(property.reply), sizeof pid);
    return pid;
}

std::uint32_t ownerPid(const Display &x, std::uint32_t window) {
    if (x.clientOf(window) == 0) return 0;  // one of the server's own
    // The window must exist: the client-id query names any id's client.
    const Owned attributes{xcb_get_window_attributes_reply(
        x.get(), xcb_get_window_attributes(x.get(), window), nullptr)};
    if (!attributes) return 0;
    const std::uint32_t pid = offersClientIds(x) ? creatorPid(x, window) : claimedPid(x, window);
    return pid <= INT_MAX ? pid : 0;
}

// Exactly size bytes, or false.
bool readExactly(int fd, void *into, std::size_t size) {
    auto *at = static_cast<char *>(into);
    while (size > 0) {
        const ssize_t got = read(fd, at, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The next request: kAsk, or kProve with its process id in pid.
bool readAsk(int fd, char &byte, std::uint32_t &pid) {
    if (!readExactly(fd, &byte, 1)) return false;
    if (byte == kAsk) return true;
    return byte == kProve && readExactly(fd, &pid, sizeof pid);
}

bool sendAnswer(int fd, const OwnerAnswer &answer) {
    return send(fd, &answer, sizeof answer, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof answer);
}

}  // namespace

int answerOwners(std::uint32_t window) {
    const Display x;
    char request = 0;
    std::uint32_t asked = 0;
    while (readAsk(kChannelFd, request, asked)) {
        OwnerAnswer answer;
        if (x.ok()) {
            answer.ownerPid = ownerPid(x, window);
            answer.serverUid = static_cast<std::uint32_t>(x.serverUid());
            answer.serverPid = static_cast<std::uint32_t>(x.serverPid());
            // The server's end of a connection carries the address the
            // server listens on, the one this helper reached it by.
            if (request == kProve && answer.ownerPid == asked && asked != 0 &&
                holdsConnectionTo(asked, x.serverNames(), x.serverNameCount()))
                answer.connected = kConnected;
            answer.complete = kComplete;
        }
        if (!sendAnswer(kChannelFd, answer)) return 1;
    }
    return 0;
}

}  // namespace qz::x11
