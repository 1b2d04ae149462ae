// Numbers as the X server sends them, in this machine's byte order (libxcb
// asks the server for it), read from any alignment.
#pragma once

#include <cstdint>
#include <cstring>

namespace qz::x11 {

template <typename Number>
Number numberAt(const std::uint8_t *at) {
    Number value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline std::uint16_t half(const std::uint8_t *at) {
    return numberAt<std::uint16_t>(at);
}

inline std::uint32_t word(const std::uint8_t *at) {
    return numberAt<std::uint32_t>(at);
}

}  // namespace qz::x11
