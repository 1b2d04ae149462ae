// A sock_diag datagram of any shape: every socket read from it lies inside
// it, names included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "unix_diag.h"

namespace {

struct Bounds {
    const std::uint8_t *begin, *end;
};

void check(const qz::x11::UnixSocket &socket, void *context) {
    const auto &bounds = *static_cast<Bounds *>(context);
    const auto *name = reinterpret_cast<const std::uint8_t *>(socket.name.data());
    if (!socket.name.empty() && (name < bounds.begin || name + socket.name.size() > bounds.end))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Bounds bounds{data, data + size};
    qz::x11::readUnixDiag(data, size, check, &bounds);
    return 0;
}
