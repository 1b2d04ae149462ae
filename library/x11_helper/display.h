// The helper's one connection to the display $DISPLAY names, through libxcb
// with the user's authority file, and what the helper needs to know of it.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qz::x11 {

class Display {
  public:
    Display();  // connects; check ok()
    ~Display();
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // Connected, with a setup block that holds what it claims.
    bool ok() const { return root_ != 0; }
    xcb_connection_t *get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    // The client part of the ids this connection was given: the server
    // names this helper by it.
    std::uint32_t ownClient() const { return ownClient_; }
    std::uint32_t clientOf(std::uint32_t id) const { return id & ~idMask_; }
    // The process at the other end of the socket, as the kernel tells it.
    uid_t serverUid() const { return serverUid_; }
    pid_t serverPid() const { return serverPid_; }
    // The addresses the server listens on for local clients: the one this
    // connection reached, and its twin (abstract and path forms of one
    // display's socket).
    const std::string_view *serverNames() const { return names_; }
    std::size_t serverNameCount() const { return nameCount_; }
    // A request the server answers: once it is back, everything sent before
    // it has been done.
    bool roundTrip() const;

  private:
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint32_t idMask_ = 0;
    std::uint32_t ownClient_ = 0;
    uid_t serverUid_ = 0;
    pid_t serverPid_ = 0;
    char address_[3][112] = {};
    std::string_view names_[3];
    std::size_t nameCount_ = 0;
};

}  // namespace qz::x11
