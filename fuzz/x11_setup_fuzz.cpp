// A server's setup block of any shape, as libxcb would keep it: the helper's
// check reads nothing outside it, and a root it finds lies inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "setup_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const int screen = data[0] % 4;
    const auto root = qz::x11::rootOfScreen(data + 1, size - 1, screen);
    if (root) {
        // The root is the first word of some screen record within the block.
        bool present = false;
        for (std::size_t at = 1; at + 4 <= size && !present; ++at) {
            std::uint32_t word;
            std::memcpy(&word, data + at, sizeof word);
            present = word == *root;
        }
        if (!present) std::abort();
    }
    return 0;
}
