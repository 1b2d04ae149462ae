// What the library and its X11 helper program (library/x11_helper/) say to
// each other. The library starts the helper with one stream socket of a
// pair on descriptor 3, a pidfd for the host process on descriptor 4 and
// nothing else; both sides are built together, so records cross as they lie
// in memory.
//
//   qztalvex-x11 owner WINDOW    each byte kAsk read asks the server afresh
//                                which process made WINDOW; one OwnerAnswer
//                                goes back per ask. kProve followed by a
//                                process id asks the same, and whether that
//                                process now holds a connection to the
//                                server. End of input ends it.
//   qztalvex-x11 hide           hides the pointer on the display's default
//                                screen, writes kHidden once the server has
//                                done it, then stays connected until
//                                SIGTERM (it shows the pointer and leaves),
//                                the host process ends or the server goes.
#pragma once

#include <cstdint>

namespace qz::x11 {

inline constexpr int kChannelFd = 3;
inline constexpr int kHostFd = 4;  // a pidfd for the host process
inline constexpr char kHelperDirectory[] = "qztalvex";
inline constexpr char kHelperName[] = "qztalvex-x11";

inline constexpr char kAsk = 'q';
inline constexpr char kProve = 'p';
inline constexpr char kHidden = 'h';

struct OwnerAnswer {
    std::uint32_t ownerPid = 0;   // 0: the server named no process
    std::uint32_t serverUid = 0;  // the user of the process behind the display's socket
    std::uint32_t serverPid = 0;  // that process, as this system numbers it (0: not visible)
    std::uint32_t complete = 0;   // kComplete in an answer the helper finished
    std::uint32_t connected = 0;  // kConnected: the process asked about holds a connection
};
inline constexpr std::uint32_t kConnected = 0xc0cc0c7d;
inline constexpr std::uint32_t kComplete = 0x51a7c0de;

}  // namespace qz::x11
