#include "setup_check.h"

#include "wire.h"

namespace qz::x11 {

namespace {

std::size_t padded(std::size_t bytes) {
    return (bytes + 3) & ~std::size_t{3};
}

// The fixed parts of the protocol's setup block, in bytes.
constexpr std::size_t kHeader = 40;  // through the format count and key codes
constexpr std::size_t kFormat = 8;
constexpr std::size_t kScreen = 40;
constexpr std::size_t kDepth = 8;
constexpr std::size_t kVisual = 24;

}  // namespace

std::optional<std::uint32_t> rootOfScreen(const std::uint8_t *setup, std::size_t size, int screen) {
    if (!setup || size < kHeader || screen < 0) return std::nullopt;
    // The block's own length, in 4-byte units after the 8-byte header.
    const std::size_t claimed = 8 + std::size_t{half(setup + 6)} * 4;
    // Within what was received, and long enough for the fixed part read
    // below (a shorter claim would make every room left wrap around).
    if (claimed > size || claimed < kHeader) return std::nullopt;
    size = claimed;
    const std::size_t vendorLength = half(setup + 24);
    const std::size_t screenCount = setup[28];
    const std::size_t formatCount = setup[29];
    std::optional<std::uint32_t> found;
    std::size_t at = kHeader;
    if (padded(vendorLength) > size - at) return std::nullopt;
    at += padded(vendorLength);
    if (formatCount * kFormat > size - at) return std::nullopt;
    at += formatCount * kFormat;
    for (std::size_t i = 0; i < screenCount; ++i) {
        if (kScreen > size - at) return std::nullopt;
        const std::uint32_t root = word(setup + at);
        const std::size_t depthCount = setup[at + 39];
        at += kScreen;
        for (std::size_t d = 0; d < depthCount; ++d) {
            if (kDepth > size - at) return std::nullopt;
            const std::size_t visualCount = half(setup + at + 2);
            at += kDepth;
            if (visualCount * kVisual > size - at) return std::nullopt;
            at += visualCount * kVisual;
        }
        if (i == static_cast<std::size_t>(screen)) found = root;
    }
    return found;  // only once every screen the block announces is there
}

}  // namespace qz::x11
