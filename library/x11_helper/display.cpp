/*
 * Connects with libxcb and keeps the connection only once the setup block proves to hold the
 * chosen screen. It then records the server's credentials and listening-address forms from the
 * socket, and the id mask, own client part and root from the setup. root_ is set last, so every
 * early return leaves ok() false and the destructor's disconnect as the only work left.
 */
#include "display.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "setup_check.h"

namespace qz::x11 {

Display::Display() {
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection_)) return;
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    const auto *block = reinterpret_cast<const std::uint8_t *>(setup);
    // setup->length counts 4-byte units after the 8-byte header: a length of 100 means 408 bytes.
    const auto root = rootOfScreen(block, 8 + std::size_t{setup->length} * 4, screen);
    if (!root) return;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(xcb_get_file_descriptor(connection_), SOL_SOCKET, SO_PEERCRED, &peer, &size) !=
        0)
        return;
    serverUid_ = peer.uid;
    serverPid_ = peer.pid;
    sockaddr_un address{};
    socklen_t length = sizeof address;
    if (getpeername(xcb_get_file_descriptor(connection_), reinterpret_cast<sockaddr *>(&address),
                    &length) == 0 &&
        address.sun_family == AF_UNIX && length > offsetof(sockaddr_un, sun_path) &&
        length <= sizeof address) {
        const std::string_view name(address.sun_path, length - offsetof(sockaddr_un, sun_path));
        // The same display's other form: "\0/tmp/.X11-unix/X0" and
        // "/tmp/.X11-unix/X0", which the kernel keeps with its zero.
        std::string_view bare = name;
        if (!bare.empty() && bare.front() == '\0') bare.remove_prefix(1);
        while (!bare.empty() && bare.back() == '\0') bare.remove_suffix(1);
        if (!bare.empty() && bare.size() + 2 <= sizeof address_[0]) {
            // The zero before the abstract name and the one after the first path copy come from
            // address_ being zero-filled, not from these copies.
            std::memcpy(address_[0] + 1, bare.data(), bare.size());  // abstract
            names_[0] = std::string_view(address_[0], bare.size() + 1);
            std::memcpy(address_[1], bare.data(), bare.size());  // path, with its zero
            names_[1] = std::string_view(address_[1], bare.size() + 1);
            std::memcpy(address_[2], bare.data(), bare.size());  // path, without
            names_[2] = std::string_view(address_[2], bare.size());
            nameCount_ = 3;
        }
    }
    idMask_ = setup->resource_id_mask;
    // The mask's bits are cleared from the base: base 0x00600000 with mask 0x001fffff gives client
    // part 0x00600000.
    ownClient_ = setup->resource_id_base & ~idMask_;
    root_ = *root;
}

Display::~Display() {
    xcb_disconnect(connection_);  // also frees the error object of a failed connect
}

bool Display::roundTrip() const {
    // GetInputFocus is asked only for its reply; a null reply means the connection failed.
    xcb_get_input_focus_reply_t *focus =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const bool answered = focus != nullptr;
    std::free(focus);
    return answered;
}

}  // namespace qz::x11
