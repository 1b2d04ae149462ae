/*
 * Walks a QueryClientIds reply from its 32-byte header, each entry being a client, a mask, a byte
 * length and that many value bytes, and gives the first 4-byte local-pid value of the wanted
 * client.
 */
#include "client_ids.h"

#include "wire.h"

namespace qz::x11 {

namespace {

constexpr std::uint32_t kLocalClientPid = 2;  // XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID

}  // namespace

std::optional<std::uint32_t> clientPid(const std::uint8_t *reply, std::size_t size,
                                       std::uint32_t client) {
    if (!reply || size < 32) return std::nullopt;
    const std::uint32_t count = word(reply + 8);
    std::size_t at = 32;
    for (std::uint32_t i = 0; i < count && size - at >= 12; ++i) {
        const std::uint32_t named = word(reply + at), mask = word(reply + at + 4);
        const std::uint32_t length = word(reply + at + 8);  // of the value, in bytes
        at += 12;
        // Compared with the room left, so a huge length cannot carry at past size.
        if (length > size - at) break;
        if (named == client && (mask & kLocalClientPid) != 0 && length == 4)
            return word(reply + at);
        at += length;
    }
    return std::nullopt;
}

}  // namespace qz::x11
