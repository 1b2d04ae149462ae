#include "display.h"

#include <sys/socket.h>

#include <cstdlib>

#include "setup_check.h"

namespace qz::x11 {

Display::Display() {
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection_)) return;
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    const auto *block = reinterpret_cast<const std::uint8_t *>(setup);
    const auto root = rootOfScreen(block, 8 + std::size_t{setup->length} * 4, screen);
    if (!root) return;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(xcb_get_file_descriptor(connection_), SOL_SOCKET, SO_PEERCRED, &peer, &size) !=
        0)
        return;
    serverUid_ = peer.uid;
    serverPid_ = peer.pid;
    idMask_ = setup->resource_id_mask;
    ownClient_ = setup->resource_id_base & ~idMask_;
    root_ = *root;
}

Display::~Display() {
    xcb_disconnect(connection_);  // also frees the error object of a failed connect
}

bool Display::roundTrip() const {
    xcb_get_input_focus_reply_t *focus =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const bool answered = focus != nullptr;
    std::free(focus);
    return answered;
}

}  // namespace qz::x11
