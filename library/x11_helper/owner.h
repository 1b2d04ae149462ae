// The helper's "owner" mode: which process made a window, asked of the
// server as often as the library asks.
#pragma once

#include <cstdint>

namespace qz::x11 {

int answerOwners(std::uint32_t window);

}  // namespace qz::x11
