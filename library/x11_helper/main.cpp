// qztalvex-x11: the X11 conversations of libqztalvex, in a process of their
// own. The library starts it (x11_helper_protocol.h) with descriptor 3 as
// its channel and 4 watching the host, the standard streams on /dev/null and an environment of
// DISPLAY, XAUTHORITY and HOME; nothing it does, prints or suffers reaches
// the library's host. Not meant to be run by hand.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hide.h"
#include "owner.h"

namespace {

// A decimal number from 1 to max, the whole argument.
bool parseNumber(const char *text, unsigned long max, unsigned long &value) {
    if (!text || *text < '0' || *text > '9') return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 10);
    return errno == 0 && *end == '\0' && value >= 1 && value <= max;
}

// However long an authority file, a server or a lookup takes, the helper
// does not outlive its purpose: the library stops waiting well before this.
constexpr unsigned kLifeLimitSeconds = 5;

}  // namespace

int main(int argc, char **argv) {
    signal(SIGPIPE, SIG_IGN);  // a closed channel or socket is an error value here
    alarm(kLifeLimitSeconds);
    unsigned long window = 0;
    if (argc == 3 && std::strcmp(argv[1], "owner") == 0 && parseNumber(argv[2], UINT32_MAX, window))
        return qz::x11::answerOwners(static_cast<std::uint32_t>(window));
    if (argc == 2 && std::strcmp(argv[1], "hide") == 0) return qz::x11::hidePointer();
    return 2;
}
