// ShowCursor: the cursor display count, and the pointer hidden on the X
// display while the count is below zero.
//
// The count starts at 0 and moves by one per call; it is this process's
// own: a fork child starts again from 0, as a new process does on the
// platform. When the count goes negative the library starts its helper
// program to hide the pointer (XFIXES, on the whole screen of the display);
// the helper stays connected while the pointer stays hidden, and the
// library ends it when the count climbs back to 0. The helper also leaves
// by itself when this process ends, however it ends: the server shows the
// pointer again when its client goes. Without a display, or when the
// helper cannot hide the pointer within the call's time, only the count
// moves, and a display that failed once is not tried again until the
// count is back at 0: each try may cost the call's whole time limit.
//
// No lock is held while a helper starts or ends: one thread at a time
// brings the pointer in line with the count, and a thread that finds that
// work taken returns at once, its change left to the thread doing it. Only
// the process that started the helper ever ends it, and only through a
// pidfd proved still to be the helper's.
//
// The channel to the hiding helper stays open, close-on-exec, for as long
// as it hides: when this program execs, the helper finds the channel's end
// and shows the pointer again. A fork child closes its copy at once (and
// starts from 0), so that only this process's exec ends it.

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "helper_process.h"
#include "pidfd.h"
#include "platform.h"
#include "x11_helper_protocol.h"

namespace {

std::atomic<int> displayCount{0};
std::atomic<pid_t> countOwner{0};    // the process whose count displayCount is
std::atomic<pid_t> countReady{0};    // countOwner, once its count is set up
std::atomic<bool> following{false};  // a thread is bringing the pointer in line

// A descriptor kept beyond a call, with what proves it is still ours.
struct KeptChannel {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;

    bool stillOurs() const {
        struct stat now {};
        return fd >= 0 && fstat(fd, &now) == 0 && now.st_dev == device && now.st_ino == inode;
    }
};

// The hiding helper; touched only by the thread that holds `following`.
qz::os::KeptPidfd hider;
KeptChannel hiderChannel;
void *hiderMemory = nullptr;
bool hideFailed = false;  // for this stretch below zero: not tried again until it ends

// A fork child: one thread, whatever the parent's were doing. The count
// and the hiding helper are the parent's; the child starts from 0 with
// nothing hidden and none of the helper's descriptors.
void forked() {
    const pid_t self = getpid();
    displayCount.store(0, std::memory_order_relaxed);
    countOwner.store(self, std::memory_order_relaxed);
    countReady.store(self, std::memory_order_relaxed);
    if (hiderChannel.stillOurs()) close(hiderChannel.fd);
    hiderChannel = {};
    // The pidfd was opened by the parent: no proof holds here; its number
    // is closed only when it still is the very file.
    struct stat now {};
    if (hider.fd >= 0 && fstat(hider.fd, &now) == 0 && now.st_dev == hider.device &&
        now.st_ino == hider.inode)
        close(hider.fd);
    hider = {};
    qz::os::forgetHelperMemory({-1, 0, hiderMemory});
    hiderMemory = nullptr;
    hideFailed = false;
    following.store(false, std::memory_order_release);
}

[[maybe_unused]] const int forkHandled = pthread_atfork(nullptr, nullptr, forked);

// A child made without the C library's fork (a raw clone) runs no fork
// handler: its first call finds the parent's count and takes it over. One
// thread does that; any other thread's first call waits until it is done,
// so that none works on the parent's stale count.
void takeCount(pid_t self) {
    pid_t seen = countOwner.load(std::memory_order_acquire);
    if (seen != self && countOwner.compare_exchange_strong(seen, self)) {
        if (seen != 0) {  // not this process's first call: a child's
            displayCount.store(0, std::memory_order_relaxed);
            hider = {};
            hiderChannel = {};
            hiderMemory = nullptr;
            hideFailed = false;
            following.store(false, std::memory_order_relaxed);
        }
        countReady.store(self, std::memory_order_release);
    }
    while (countReady.load(std::memory_order_acquire) != self) std::this_thread::yield();
}

bool hiding(pid_t self) {
    return hider.fd >= 0 && hider.opener == self;
}

void hidePointer(qz::os::Deadline deadline) {
    qz::os::HelperRun helper("hide", nullptr, deadline);
    char said = 0;
    if (!helper.receive(&said, 1) || said != qz::x11::kHidden) return;  // ended as it goes
    int channel = -1;
    const qz::os::HelperChild child = helper.release(channel);
    struct stat identity {};
    hider = qz::os::keepPidfd(child.pidfd, child.pid);
    if (hider.fd < 0 || fstat(channel, &identity) != 0) {
        qz::os::endHelper(child, SIGTERM, deadline);
        close(channel);
        hider = {};
        return;
    }
    hiderChannel = {channel, identity.st_dev, identity.st_ino};
    hiderMemory = child.memory;
}

void showPointer(qz::os::Deadline deadline) {
    const qz::os::KeptPidfd kept = hider;
    hider = {};
    // A number the program has since closed and reused is let go untouched,
    // and so is the helper's memory: the helper may still be using it.
    if (qz::os::stillKept(kept))
        qz::os::endHelper({kept.fd, kept.pid, hiderMemory}, SIGTERM, deadline);
    hiderMemory = nullptr;
    if (hiderChannel.stillOurs()) close(hiderChannel.fd);
    hiderChannel = {};
}

// Brings the pointer in line with the count, until the call's deadline. The
// count may move meanwhile: the last look, after letting go, decides
// whether to go on.
void followCount(pid_t self, qz::os::Deadline deadline) {
    bool idle = false;
    while (following.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
        bool hide;
        do {
            hide = displayCount.load(std::memory_order_relaxed) < 0;
            if (hide && !hiding(self) && !hideFailed) {
                hidePointer(deadline);
                hideFailed = !hiding(self);
            } else if (!hide) {
                if (hiding(self)) showPointer(deadline);
                hideFailed = false;
            }
        } while (hide != (displayCount.load(std::memory_order_relaxed) < 0) &&
                 std::chrono::steady_clock::now() < deadline);
        following.store(false, std::memory_order_release);
        if (hide == (displayCount.load(std::memory_order_relaxed) < 0) ||
            std::chrono::steady_clock::now() >= deadline)
            return;
        idle = false;
    }
}

}  // namespace

int ShowCursor(BOOL show) {
    const auto deadline = std::chrono::steady_clock::now() + qz::os::kCallTimeLimit;
    const pid_t self = getpid();
    takeCount(self);
    const int count = show ? displayCount.fetch_add(1, std::memory_order_relaxed) + 1
                           : displayCount.fetch_sub(1, std::memory_order_relaxed) - 1;
    followCount(self, deadline);
    return count;
}
