// ShowCursor: the cursor display count, and the pointer hidden on the X
// display while the count is below zero.
//
// The count starts at 0 and moves by one per call. Where a display can be
// reached, the pointer is hidden with the XFIXES extension when the count
// goes negative and shown again when it climbs back to 0. The server undoes
// a client's hide when its connection closes, so the connection that hid
// the pointer is kept open for as long as it stays hidden. XFIXES hides the
// pointer on the whole screen of the display, which takes in the program's
// windows. Without the X libraries or a display only the count moves.

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform.h"
#include "x_connection.h"

namespace {

std::atomic<int> displayCount{0};

std::mutex pointerMutex;
qz::os::x11::Connection hiding;  // open while we keep the pointer hidden

// XFIXES hides the pointer from version 4 on; a client must name the
// version it speaks before its requests count.
bool speaksXfixes4(const qz::os::x11::Connection &x) {
    const auto *xcb = qz::os::x11::xcb();
    const auto *fixes = qz::os::x11::xcbXfixes();
    if (!fixes) return false;
    const xcb_query_extension_reply_t *extension = xcb->getExtensionData(x.get(), fixes->id);
    if (!extension || !extension->present) return false;
    auto *version = fixes->queryVersionReply(x.get(), fixes->queryVersion(x.get(), 4, 0), nullptr);
    const bool ok = version && version->major_version >= 4;
    std::free(version);
    return ok;
}

void hidePointer() {
    if (!hiding.open()) return;
    if (!speaksXfixes4(hiding)) {
        hiding.close();
        return;
    }
    qz::os::x11::xcbXfixes()->hideCursor(hiding.get(), hiding.root());
    if (qz::os::x11::xcb()->flush(hiding.get()) <= 0) {
        hiding.close();
        return;
    }
    hiding.pause();  // kept open, and idle, until the pointer is shown again
}

void showPointer() {
    // A connection the server has dropped meanwhile has nothing left to show.
    if (hiding.resume()) {
        qz::os::x11::xcbXfixes()->showCursor(hiding.get(), hiding.root());
        qz::os::x11::xcb()->flush(hiding.get());
    }
    hiding.close();
}

// Brings the pointer in line with the count as it now stands; the last
// caller to get here sees the final count, whatever order calls raced in.
void followCount() {
    std::lock_guard lock(pointerMutex);
    const bool hide = displayCount.load(std::memory_order_relaxed) < 0;
    if (hide && !hiding.isOpen())
        hidePointer();
    else if (!hide && hiding.isOpen())
        showPointer();
}

}  // namespace

int ShowCursor(BOOL show) {
    const int count = show ? displayCount.fetch_add(1, std::memory_order_relaxed) + 1
                           : displayCount.fetch_sub(1, std::memory_order_relaxed) - 1;
    followCount();
    return count;
}
