// Whether the setup block a server sent on connecting holds what it claims:
// libxcb walks the screen list by the lengths the server gives, so a block
// that claims more than it carries is turned away before anything reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qz::x11 {

// The root window of screen number `screen`, or nothing when the block
// (size bytes, as libxcb keeps it: the 8-byte header first) is too short for
// a vendor string, format list or any screen it announces, or has no such
// screen.
std::optional<std::uint32_t> rootOfScreen(const std::uint8_t *setup, std::size_t size, int screen);

}  // namespace qz::x11
