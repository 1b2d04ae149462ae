// The kernel's table of Unix sockets (sock_diag), read to tell whether a
// process holds a connection to the X server: one of its sockets whose
// other end is bound to the server's address. Plain arrays, no C++
// runtime (the helper loads none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qz::x11 {

struct UnixSocket {
    std::uint32_t inode = 0;
    std::uint32_t peer = 0;  // the other end's inode; 0: not connected
    std::string_view name;   // the bound address as sun_path holds it ("\0..." abstract)
};

enum class DiagPart { More, Done, Bad };

// One datagram of a UNIX_DIAG dump, each socket in it handed to each; Done
// at the dump's end, Bad for an error or anything that does not hold
// together (a length past the end, a record shorter than its header).
DiagPart readUnixDiag(const std::uint8_t *data, std::size_t size,
                      void (*each)(const UnixSocket &, void *), void *context);

// Whether the process pid holds a socket connected to one bound to one of
// names (count of them); false also when that cannot be told (its
// descriptors are not ours to see, the kernel has no sock_diag).
bool holdsConnectionTo(std::uint32_t pid, const std::string_view *names, std::size_t count);

}  // namespace qz::x11
