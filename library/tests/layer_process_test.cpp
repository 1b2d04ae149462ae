// The Linux layer's modules, process handles, window routine and cursor
// count, called directly on this machine.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "child_case.h"
#include "nice_privilege.h"
#include "platform.h"

namespace {

// A child that waits to be killed; reaped when it goes out of scope.
class Child {
  public:
    // In the child, pause() returns only for a caught signal, so the loop holds it until SIGKILL.
    // The parent keeps the id. A failed fork leaves pid_ at -1, which end() ignores.
    Child() : pid_(fork()) {
        if (pid_ == 0) {
            for (;;) pause();
        }
    }
    ~Child() { end(); }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    pid_t pid() const { return pid_; }
    // Kills and reaps at most once: pid_ becomes -1 after waitpid, so the destructor's later call
    // returns early. Until the reap, the id still names a zombie.
    void end() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_;
};

// getpriority returns -1 both for a nice of -1 and for failure, so errno is cleared first to let a
// caller tell the two apart.
int niceOf(pid_t pid) {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
}

// Names are matched without regard to case, with ".dll" optional. A near name, another suffix, a
// doubled suffix, the empty string and null all give null.
TEST(LayerModules, User32ByAnyCaseWithOrWithoutSuffix) {
    for (const char *name : {"user32", "USER32", "User32.dll", "user32.DLL"}) {
        HMODULE module = LoadLibraryA(name);
        EXPECT_NE(module, nullptr) << name;
        EXPECT_TRUE(FreeLibrary(module)) << name;
    }
    for (const char *name : {"kernel32", "user3", "user32.so", "user32.dll.dll", "", "libc.so.6"})
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

// Lookups return the layer's own function addresses, compared by pointer. Only the exact,
// case-sensitive name resolves, and only while the module is loaded.
TEST(LayerModules, RoutinesFoundOnlyByExactNameWhileLoaded) {
    HMODULE module = LoadLibraryA("user32");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "GetWindowThreadProcessId"),
              reinterpret_cast<FARPROC>(&GetWindowThreadProcessId));
    EXPECT_EQ(GetProcAddress(module, "ShowCursor"), reinterpret_cast<FARPROC>(&ShowCursor));
    for (const char *name : {"GetWindowProcessId", "getwindowthreadprocessid", "", "LoadLibraryA"})
        EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
    EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "ShowCursor"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetProcAddress(module, "ShowCursor"), nullptr);  // released: nothing to look in
}

// The two loads give one handle holding two references. The first free leaves lookups working, the
// second releases it, and a third free has nothing left to release.
TEST(LayerModules, EachLoadIsFreedOnceAndNoMore) {
    HMODULE first = LoadLibraryA("user32");
    HMODULE second = LoadLibraryA("user32.dll");
    EXPECT_EQ(first, second);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_NE(GetProcAddress(second, "ShowCursor"), nullptr);  // one reference still held
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_FALSE(FreeLibrary(second));
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(std::uintptr_t{0x75a00000})));
}

// The reaped child's id, zero and an id far beyond any live process all fail to open; only the
// test's own id opens.
TEST(LayerProcess, OnlyLiveProcessesOpen) {
    Child gone;
    const pid_t pid = gone.pid();
    gone.end();  // killed and reaped: the id names nothing now
    EXPECT_EQ(OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(pid)), nullptr);
    EXPECT_EQ(OpenProcess(PROCESS_SET_INFORMATION, FALSE, 0), nullptr);
    EXPECT_EQ(OpenProcess(PROCESS_SET_INFORMATION, FALSE, 0xfffffff0u), nullptr);

    HANDLE self = OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(getpid()));
    EXPECT_NE(self, nullptr);
    EXPECT_TRUE(CloseHandle(self));
}

// A closed handle stays refused even after a later open reuses its slot, because the new handle
// compares unequal to the old.
TEST(LayerProcess, BadHandlesAreRefusedWithoutHarm) {
    HANDLE handle = OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(getpid()));
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_FALSE(CloseHandle(handle));  // closed twice
    EXPECT_FALSE(SetPriorityClass(handle, NORMAL_PRIORITY_CLASS));

    // The slot is reused by the next open; the old handle still names nothing.
    HANDLE next = OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(getpid()));
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, handle);
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_TRUE(CloseHandle(next));

    // None of these values, including the address of a local variable, came from OpenProcess, so
    // both calls must refuse them.
    const std::uintptr_t madeUp[] = {
        0, 1, 4, 0x1c4, 0xdeadbeef, UINTPTR_MAX, reinterpret_cast<std::uintptr_t>(&handle)};
    for (auto value : madeUp) {
        EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(value))) << value;
        EXPECT_FALSE(SetPriorityClass(reinterpret_cast<HANDLE>(value), NORMAL_PRIORITY_CLASS))
            << value;
    }
}

// Each priority class maps to a fixed nice value, read back from the child with niceOf.
TEST(LayerProcess, ClassesBecomeNiceValues) {
    Child child;
    HANDLE handle = OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(child.pid()));
    ASSERT_NE(handle, nullptr);
    struct Case {
        DWORD priorityClass;
        int nice;
    };
    // Downwards first, so an unprivileged run gets through the whole table.
    const Case cases[] = {
        {NORMAL_PRIORITY_CLASS, 0}, {BELOW_NORMAL_PRIORITY_CLASS, 10}, {IDLE_PRIORITY_CLASS, 19}};
    // Normal gives 0, below normal gives 10 and idle gives 19; each step only lowers priority.
    for (const auto &c : cases) {
        EXPECT_TRUE(SetPriorityClass(handle, c.priorityClass)) << c.priorityClass;
        EXPECT_EQ(niceOf(child.pid()), c.nice) << c.priorityClass;
    }
    // Raising needs privilege; when allowed, above normal gives -7, high gives -14 and realtime
    // gives -20.
    if (qz::test::mayRaisePriority()) {
        const Case raising[] = {{ABOVE_NORMAL_PRIORITY_CLASS, -7},
                                {HIGH_PRIORITY_CLASS, -14},
                                {REALTIME_PRIORITY_CLASS, -20}};
        for (const auto &c : raising) {
            EXPECT_TRUE(SetPriorityClass(handle, c.priorityClass)) << c.priorityClass;
            EXPECT_EQ(niceOf(child.pid()), c.nice) << c.priorityClass;
        }
    }
    // Unknown class values must fail and leave the nice value exactly as the last accepted class
    // set it.
    const int before = niceOf(child.pid());
    for (DWORD unknown : {0u, 1u, 0x10u, 0x200u, 0xffffffffu})
        EXPECT_FALSE(SetPriorityClass(handle, unknown)) << unknown;
    EXPECT_EQ(niceOf(child.pid()), before);
    EXPECT_TRUE(CloseHandle(handle));
}

// A handle opened without PROCESS_SET_INFORMATION still opens and closes, but it cannot change
// priority. The child inherits the test's nice of 0 through fork, and it must stay there.
TEST(LayerProcess, WithoutTheAccessRightNothingChanges) {
    Child child;
    for (DWORD access : {0u, PROCESS_QUERY_INFORMATION, PROCESS_QUERY_LIMITED_INFORMATION}) {
        HANDLE handle = OpenProcess(access, FALSE, static_cast<DWORD>(child.pid()));
        ASSERT_NE(handle, nullptr) << access;
        EXPECT_FALSE(SetPriorityClass(handle, IDLE_PRIORITY_CLASS)) << access;
        EXPECT_EQ(niceOf(child.pid()), 0) << access;
        EXPECT_TRUE(CloseHandle(handle));
    }
}

TEST(LayerProcess, ExitedProcessIsNotChangedThroughItsOldHandle) {
    Child child;
    HANDLE handle = OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(child.pid()));
    ASSERT_NE(handle, nullptr);
    // Once the child is killed and reaped, the handle can no longer change priority, yet it still
    // closes successfully.
    child.end();
    EXPECT_FALSE(SetPriorityClass(handle, IDLE_PRIORITY_CLASS));
    EXPECT_TRUE(CloseHandle(handle));
}

TEST(LayerProcess, RefusalByTheSystemIsReportedAsFailure) {
    // An unprivileged process may lower its priority but not raise it. Run
    // as nobody in a child, whoever runs the test.
    EXPECT_TRUE(qz::test::childHeld(qz::test::runInChild([] {
        // Each return value marks the step that failed, and 0 means all passed. setgid must come
        // before setuid, since once the uid is dropped the gid could no longer be changed.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
        struct rlimit noRaise {
            0, 0
        };
        // A RLIMIT_NICE of 0 allows no nice below 20, so the process has no leave to raise its
        // priority at all. The result of this call is not checked.
        setrlimit(RLIMIT_NICE, &noRaise);  // no leave to raise it, either
        HANDLE self = OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(getpid()));
        if (!self) return 11;
        // Lowering to below normal (nice 10) is allowed. High would mean -14 and must be refused,
        // and the refusal must leave the nice value at 10.
        if (!SetPriorityClass(self, BELOW_NORMAL_PRIORITY_CLASS)) return 12;
        if (SetPriorityClass(self, HIGH_PRIORITY_CLASS)) return 13;  // claimed success
        if (getpriority(PRIO_PROCESS, 0) != 10) return 14;
        return CloseHandle(self) ? 0 : 15;
    })));
}

// A kernel or a filter without pidfd_open (a container's profile): the
// handle holds the id alone, and still acts on a live process only, on
// every one of its threads.
TEST(LayerProcess, WithoutPidfdsHandlesStillWork) {
    EXPECT_TRUE(qz::test::childHeld(qz::test::runInChild([] {
        // The filter loads the syscall number. If it is pidfd_open, it falls through to return
        // ENOSYS; otherwise it jumps one rule ahead to allow the call.
        sock_filter rules[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{static_cast<unsigned short>(std::size(rules)), rules};
        // PR_SET_NO_NEW_PRIVS is required for an unprivileged process to install a seccomp filter.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            return 2;
        // This confirms the filter is active before the layer is exercised.
        if (syscall(SYS_pidfd_open, getpid(), 0) != -1 || errno != ENOSYS) return 3;
        // A child of several threads, each waiting to be killed.
        int ready[2];
        // The pipe makes the parent wait until both extra threads exist, so the task count and the
        // nice values cover all three threads.
        if (pipe(ready) != 0) return 4;
        const pid_t owner = fork();
        if (owner == 0) {
            std::thread([] {
                for (;;) pause();
            }).detach();
            std::thread([] {
                for (;;) pause();
            }).detach();
            (void)!write(ready[1], "r", 1);
            for (;;) pause();
        }
        char byte;
        if (read(ready[0], &byte, 1) != 1) return 5;
        HANDLE handle = OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(owner));
        if (!handle) return 6;
        if (!SetPriorityClass(handle, IDLE_PRIORITY_CLASS)) return 7;
        int threads = 0;
        const std::string tasks = "/proc/" + std::to_string(owner) + "/task";
        // Each task directory is named by a thread id, and Linux keeps a nice value per thread.
        // Every thread must therefore read 19, not just the main one.
        for (const auto &task : std::filesystem::directory_iterator(tasks)) {
            ++threads;
            if (niceOf(std::atoi(task.path().filename().c_str())) != 19) return 8;
        }
        if (threads < 3) return 9;  // a sanitizer may add a thread of its own
        kill(owner, SIGKILL);
        waitpid(owner, nullptr, 0);
        // After the owner is reaped, the id-only handle must refuse to act.
        if (SetPriorityClass(handle, NORMAL_PRIORITY_CLASS)) return 10;  // gone
        return CloseHandle(handle) ? 0 : 11;
    })));
}

TEST(LayerWindow, NoDisplayStoresNothing) {
    unsetenv("DISPLAY");
    // The sentinel 77 shows the out parameter is left untouched when the lookup fails, both for a
    // made-up window and for null.
    DWORD pid = 77;
    EXPECT_EQ(GetWindowThreadProcessId(reinterpret_cast<HWND>(std::uintptr_t{0x400001}), &pid), 0u);
    EXPECT_EQ(pid, 77u);
    EXPECT_EQ(GetWindowThreadProcessId(nullptr, &pid), 0u);
    EXPECT_EQ(pid, 77u);
}

TEST(LayerCursor, WithoutDisplayOnlyTheCountMoves) {
    unsetenv("DISPLAY");
    // ShowCursor returns the count after the change, and TRUE adds one, so start is the count
    // before this call. For a count of 0: TRUE gives 1 and start is 0; three FALSE calls give 0,
    // -1 and -2.
    const int start = ShowCursor(TRUE) - 1;
    EXPECT_EQ(ShowCursor(FALSE), start);
    EXPECT_EQ(ShowCursor(FALSE), start - 1);
    EXPECT_EQ(ShowCursor(FALSE), start - 2);
    // Any nonzero argument counts as TRUE: 42 takes the count from start-2 to start-1, and the
    // last TRUE returns it to start.
    EXPECT_EQ(ShowCursor(42), start - 1);
    EXPECT_EQ(ShowCursor(TRUE), start);
}

}  // namespace
