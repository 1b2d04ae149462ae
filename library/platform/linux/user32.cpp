// GetWindowThreadProcessId: the process that owns an X11 window.
//
// Window handles here are X window ids. The owner is the process of the
// client that created the window, as the server itself knows it from the
// client's socket (the X Resource extension's client-id query). Where the
// server lacks that query, the window's _NET_WM_PID property stands in,
// which any client can write. The server is asked over a connection of our
// own, opened and closed for the call and held to its time limit. Without
// the X libraries, without a local display, for an unknown window, one the
// server made itself or one whose owner the server cannot name, nothing is
// stored and 0 returned; so also when the server numbers processes other
// than this system does (it runs in another pid namespace). On success the
// result is the process id again: it names the process's main thread, the
// closest this system has to the window's owning thread.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform.h"
#include "x_connection.h"

namespace {

using qz::os::x11::Connection;

// A reply of libxcb's, freed when it goes.
template <typename Reply>
struct Owned {
    Reply *reply;
    ~Owned() { std::free(reply); }
    Reply *operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};
template <typename Reply>
Owned(Reply *) -> Owned<Reply>;  // spelled out for compilers before C++20's aggregate deduction

std::uint32_t word(const std::uint8_t *at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

struct ClientPids {
    std::optional<std::uint32_t> window;  // the window's client
    std::optional<std::uint32_t> server;  // the server itself
};

// The process ids in a QueryClientIds reply of size bytes, by the client
// they were reported for; a value that runs past the reply ends the reading.
ClientPids readClientPids(const std::uint8_t *reply, std::size_t size, std::uint32_t windowClient) {
    ClientPids pids;
    if (size < 32) return pids;
    const std::uint32_t count = word(reply + 8);
    std::size_t at = 32;
    for (std::uint32_t i = 0; i < count && size - at >= 12; ++i) {
        const std::uint32_t client = word(reply + at), mask = word(reply + at + 4);
        const std::uint32_t length = word(reply + at + 8);
        at += 12;
        if (length > size - at) break;
        if ((mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 && length == 4) {
            if (client == 0)
                pids.server = word(reply + at);
            else if (client == windowClient)
                pids.window = word(reply + at);
        }
        at += length;
    }
    return pids;
}

// Whether the server answers client-id queries (X Resource 1.2 or later).
bool offersClientIds(const Connection &x) {
    const auto *xcb = qz::os::x11::xcb();
    const auto *res = qz::os::x11::xcbRes();
    if (!res) return false;
    const xcb_query_extension_reply_t *extension = xcb->getExtensionData(x.get(), res->id);
    if (!extension || !extension->present) return false;
    const Owned version{res->queryVersionReply(x.get(), res->queryVersion(x.get(), 1, 2), nullptr)};
    return version && (version->server_major > 1 ||
                       (version->server_major == 1 && version->server_minor >= 2));
}

// The pid of the client that created window, or 0; also 0 unless the
// server, asked for its own pid alongside, shows that it numbers processes
// as this system does.
DWORD creatorPid(const Connection &x, std::uint32_t window, std::uint32_t windowClient) {
    const auto *res = qz::os::x11::xcbRes();
    const xcb_res_client_id_spec_t wanted[] = {
        {window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID},
        {x.root(), XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID},
    };
    const Owned ids{
        res->queryClientIdsReply(x.get(), res->queryClientIds(x.get(), 2, wanted), nullptr)};
    if (!ids) return 0;
    const auto pids = readClientPids(reinterpret_cast<const std::uint8_t *>(ids.reply),
                                     32 + std::size_t{ids->length} * 4, windowClient);
    if (!pids.window || *pids.window == 0 || *pids.window > INT32_MAX) return 0;
    // The server's pid as it knows itself must be the one this system gives
    // the process at the other end of our socket.
    if (!pids.server || x.serverPid() <= 0 ||
        *pids.server != static_cast<std::uint32_t>(x.serverPid()))
        return 0;
    return *pids.window;
}

// The window's _NET_WM_PID, or 0.
DWORD claimedPid(const Connection &x, std::uint32_t window) {
    const auto *xcb = qz::os::x11::xcb();
    static constexpr char kName[] = "_NET_WM_PID";
    const Owned atom{xcb->internAtomReply(
        x.get(), xcb->internAtom(x.get(), 1, sizeof kName - 1, kName), nullptr)};
    if (!atom || atom->atom == XCB_ATOM_NONE) return 0;  // no client on this server ever set one
    const Owned property{xcb->getPropertyReply(
        x.get(), xcb->getProperty(x.get(), 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr)};
    if (!property || property->type != XCB_ATOM_CARDINAL || property->format != 32 ||
        property->value_len != 1 || property->length < 1)
        return 0;
    // The value follows the 32-byte reply header.
    const std::uint32_t pid = word(reinterpret_cast<const std::uint8_t *>(property.reply) + 32);
    return pid <= INT32_MAX ? pid : 0;
}

DWORD ownerPid(const Connection &x, std::uint32_t window) {
    if (x.madeByServer(window)) return 0;
    const auto *xcb = qz::os::x11::xcb();
    // The window must exist: the client-id query names any id's client.
    const Owned attributes{
        xcb->getWindowAttributesReply(x.get(), xcb->getWindowAttributes(x.get(), window), nullptr)};
    if (!attributes) return 0;
    const std::uint32_t windowClient = window & ~xcb->getSetup(x.get())->resource_id_mask;
    return offersClientIds(x) ? creatorPid(x, window, windowClient) : claimedPid(x, window);
}

}  // namespace

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
    // X window ids are 29-bit values; the handle carries one in its low bits.
    const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
    if (id == 0) return 0;
    Connection x;
    if (!x.open()) return 0;
    const DWORD pid = ownerPid(x, id);
    x.close();
    if (pid == 0) return 0;
    if (processId) *processId = pid;
    return pid;
}
