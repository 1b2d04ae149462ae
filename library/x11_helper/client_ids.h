// The process ids in an X Resource QueryClientIds reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qz::x11 {

// The local process id reported for client (the client part of an id) in a
// reply of size bytes; nothing when the reply names none, or a value runs
// past its end before one is found.
std::optional<std::uint32_t> clientPid(const std::uint8_t *reply, std::size_t size,
                                       std::uint32_t client);

}  // namespace qz::x11
