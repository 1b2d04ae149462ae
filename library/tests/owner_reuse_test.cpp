// The window routine and the process handles of the Linux layer, called
// one after the other as the priority logic calls them, with the window's
// owner gone and its process id given to a newcomer in between: the handle
// acts on nothing, where a fresh look-up of the id would reach the newcomer.
// Runs in a pid namespace of its own, the one place a test can hand a given
// id to a process of its choosing (needs root).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform.h"
#include "x_session.h"

namespace {

using namespace qz::test;

constexpr int kCannot = 77;  // the namespace or its /proc could not be made

int niceOf(pid_t pid) {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
}

bool setsPriority(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_SET_INFORMATION, FALSE, pid);
    const BOOL set = process ? SetPriorityClass(process, IDLE_PRIORITY_CLASS) : FALSE;
    CloseHandle(process);
    return set != FALSE;
}

// Pid 1 of the new namespace: an X server, a window whose owner is asked
// for, the owner killed and its id handed to a newcomer.
int ownerGoneAndItsIdReused() {
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", 0, nullptr) != 0)
        return kCannot;
    Spawned server;
    const std::string display = startXvfb(server);
    if (display.empty()) return 2;
    setenv("DISPLAY", display.c_str(), 1);
    Windows windows;
    Spawned owner = startWindowClient(windows);
    if (windows.window == 0) return 3;

    DWORD pid = 0;
    const auto window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(windows.window));
    if (GetWindowThreadProcessId(window, &pid) != pid || pid != static_cast<DWORD>(owner.pid))
        return 4;
    stop(owner, SIGKILL);
    std::ofstream("/proc/sys/kernel/ns_last_pid") << pid - 1 << std::flush;
    const pid_t newcomer = fork();
    if (newcomer == 0) {
        for (;;) pause();
    }
    int result = 0;
    if (newcomer != static_cast<pid_t>(pid))
        result = 5;  // the id went elsewhere: nothing shown either way
    else if (setsPriority(pid) || niceOf(newcomer) != 0)
        result = 6;  // the newcomer was reniced
    else if (!setsPriority(pid) || niceOf(newcomer) != 19)
        result = 7;  // a fresh look-up of the id would have reached it: the case is real
    kill(newcomer, SIGKILL);
    waitpid(newcomer, nullptr, 0);
    stop(server, SIGTERM);
    return result;
}

TEST(OwnerProof, AnIdReusedAfterTheOwnerQueryReachesNobody) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a pid namespace of its own";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) _exit(kCannot);
        const pid_t init = fork();
        if (init == 0) _exit(ownerGoneAndItsIdReused());
        int status = 0;
        waitpid(init, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannot) GTEST_SKIP() << "no pid namespace with a /proc of its own";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
