// OpenProcess, SetPriorityClass, CloseHandle: process handles over the
// kernel's process ids.
//
// Handles come from the layer's handle table (handle_table.h). Each entry
// holds the process id, the access it was opened with and, where the kernel
// offers them, a pidfd: it tells a process that has since exited apart from
// a newcomer that was given the same id, so a handle never acts on a
// process it was not opened for. A process named by the window routine
// comes with the pidfd that routine proved to be the window owner's
// (window_owner.h), which the handle takes over. CloseHandle gives back the
// slot and the descriptor.
//
// Priority classes become nice values by the mapping libuv uses: realtime
// -20, high -14, above normal -7, normal 0, below normal 10, idle 19. The
// value is set for every thread of the process, since Linux keeps one per
// thread where the platform keeps one per process.

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "handle_table.h"
#include "pidfd.h"
#include "platform.h"
#include "window_owner.h"

namespace {

struct Entry {
    DWORD pid = 0;
    DWORD access = 0;
    int pidfd = -1;  // -1 where the kernel has no pidfds

    void release() const {
        if (pidfd >= 0) close(pidfd);
    }
};

qz::os::HandleTable<Entry> processes;

// Whether the process is there to be opened (a zombie still is).
bool exists(DWORD pid) {
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool exited(const Entry &entry) {
    return entry.pidfd < 0 ? !exists(entry.pid) : qz::os::pidfdExited(entry.pidfd);
}

// The pidfd the window routine left on this thread.
thread_local qz::os::KeptPidfd left;

// Takes the kept pidfd out of the slot; -1 when the slot is empty or what
// it holds is not provably ours any more (a fork child's copy, or a number
// the program closed and reused: then it is let go untouched).
int takeLeft() {
    const qz::os::KeptPidfd held = left;
    left = {};
    return qz::os::stillKept(held) ? held.fd : -1;
}

std::optional<int> niceValue(DWORD priorityClass) {
    switch (priorityClass) {
        case REALTIME_PRIORITY_CLASS:
            return -20;
        case HIGH_PRIORITY_CLASS:
            return -14;
        case ABOVE_NORMAL_PRIORITY_CLASS:
            return -7;
        case NORMAL_PRIORITY_CLASS:
            return 0;
        case BELOW_NORMAL_PRIORITY_CLASS:
            return 10;
        case IDLE_PRIORITY_CLASS:
            return 19;
        default:
            return std::nullopt;
    }
}

// Sets nice for the process's main thread, then for its other threads.
// Succeeds only if the kernel accepted every one it was asked about; a
// thread that ends meanwhile is no refusal.
bool setProcessNice(DWORD pid, int nice) {
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice) != 0) return false;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%u/task", static_cast<unsigned>(pid));
    DIR *tasks = opendir(path);
    if (!tasks) return true;  // no /proc: the main thread is what we can reach
    bool allSet = true;
    while (const dirent *task = readdir(tasks)) {
        char *end = nullptr;
        const unsigned long tid = std::strtoul(task->d_name, &end, 10);
        if (*end != '\0' || tid == 0 || tid == pid) continue;
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0 && errno != ESRCH)
            allSet = false;
    }
    closedir(tasks);
    return allSet;
}

}  // namespace

namespace qz::os {

void leaveOwnerPidfd(pid_t pid, int pidfd) {
    const int earlier = takeLeft();
    if (earlier >= 0) close(earlier);
    left = keepPidfd(pidfd, pid);
    if (left.fd < 0) close(pidfd);
}

std::optional<int> takeOwnerPidfd(pid_t pid) {
    if (left.fd < 0 || left.opener != getpid()) {
        left = {};
        return std::nullopt;
    }
    const pid_t leftFor = left.pid;
    const int pidfd = takeLeft();
    if (leftFor != pid) {  // left for another id and never taken
        if (pidfd >= 0) close(pidfd);
        return std::nullopt;
    }
    return pidfd;  // -1: one was left for this id, and its proof is gone
}

}  // namespace qz::os

HANDLE OpenProcess(DWORD access, BOOL /*inheritHandle*/, DWORD processId) {
    // Handles here never pass to child processes, so inheritance has no
    // meaning; the platform's id 0 (its idle process) cannot be opened.
    if (processId == 0 || processId > INT32_MAX) return nullptr;

    // The owner the window routine proved, dead or alive, or none at all:
    // never a fresh look-up of an id that may since have been reused.
    const auto proved = qz::os::takeOwnerPidfd(static_cast<pid_t>(processId));
    if (proved && *proved < 0) return nullptr;
    int pidfd = proved ? *proved : qz::os::openPidfd(static_cast<pid_t>(processId));
    if (pidfd < 0) {
        if (errno != ENOSYS && errno != EPERM) return nullptr;  // ESRCH: no such process
        if (!exists(processId)) return nullptr;
    }
    const Entry entry{processId, access, pidfd};
    const std::uintptr_t handle = processes.open(entry);
    if (handle == 0) entry.release();  // every slot taken
    return reinterpret_cast<HANDLE>(handle);
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
    const auto nice = niceValue(priorityClass);
    bool set = false;
    const bool known =
        processes.use(reinterpret_cast<std::uintptr_t>(process), [&](const Entry &entry) {
            // Alive before and after: the id named that process throughout
            // (one alive cannot have had its id given to another).
            set = nice && (entry.access & PROCESS_SET_INFORMATION) != 0 && !exited(entry) &&
                  setProcessNice(entry.pid, *nice) && !exited(entry);
        });
    return known && set ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE object) {
    return processes.close(reinterpret_cast<std::uintptr_t>(object)) ? TRUE : FALSE;
}
